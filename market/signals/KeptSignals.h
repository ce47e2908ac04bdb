#pragma once

#include "providers/ProviderTypes.h"
#include "signals/TermSignals.h"
#include "signals/WeakSpotList.h"

#include <optional>
#include <string>

// What the cache keeps of a term's signals beside the figure they came with, and how the kept
// parts of a keyword answer and of a page-count answer make the term's signals again. The parts
// are kept as the JSON form of the signals (TermSignalsJson), the results list unmarked: the
// weak spots are marked when served, so a change to the user's list shows at once.
namespace market {

// The signals a keyword answer held for one suggestion: its months and the provider's intent.
// Source is the label of the provider that answered.
std::string DemandSignalsText(const ProviderSuggestion& suggestion, const std::string& source);

// The signals a page-count answer held for one term: its first page, when the answer lists it.
std::string SupplySignalsText(const TermCount& count, const std::string& source);

// What the cache keeps of a term: its signals, and the difficulty (0-100) a provider rated it
// with, when one did.
struct KeptTermSignals {
    TermSignals ofTerm;
    std::optional<int> difficulty;
    std::string difficultySource;
};

// A term's signals from what the cache keeps (either part may be missing: never looked up, or
// expired), the top ten marked by List. Parts the cache does not hold are unknown with the
// reason "not looked up yet"; intent guessed from the term's words where no provider gave one,
// and the question from its words, are always there.
KeptTermSignals SignalsFromKept(const std::string& term,
                                const std::optional<std::string>& demandText,
                                const std::optional<std::string>& supplyText,
                                const WeakSpotList& list);

// The reason a signal that nothing was kept for is unknown.
inline constexpr const char* kNotLookedUp = "not looked up yet";

} // namespace market
