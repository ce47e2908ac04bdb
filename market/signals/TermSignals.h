#pragma once

#include "signals/Intent.h"
#include "signals/Known.h"
#include "signals/MonthlySearches.h"
#include "signals/Season.h"
#include "signals/SerpResults.h"
#include "signals/WeakSpotList.h"
#include "signals/WeakSpots.h"

#include <string>
#include <vector>

namespace market {

// What the answers of one lookup brought for a term besides its two counts. Each part is
// unknown, with the reason, when the source that answered gives none.
struct SignalSources {
    std::string term;
    Known<MonthlySearches> months;      // from the keyword answer, a file, or synthetic
    Known<SearchIntent> providerIntent; // the provider's own intent, when it gives one
    Known<SerpReading> serp;            // from the page-count answer
};

// Everything the service can tell about a term beyond Demand and Supply, each signal with its
// source or the reason it is unknown.
struct TermSignals {
    std::string term;
    Known<MonthlySearches> monthlySearches;
    Known<long long> trendPercent; // see TrendPercent
    Known<Season> season;
    Known<std::vector<OrganicResult>> topTen; // marked, see MarkWeakSpots
    Known<IntentReading> intent;
    Known<bool> question;
    Known<std::vector<std::string>> peopleAlsoAsk;

    // Of the top ten, when known.
    std::optional<WeakSpotCount> weakSpots() const;
    // The names of the signals that are unknown, as the JSON form names them.
    std::vector<std::string> unknownSignals() const;
    // Sets the trend, the season and the question from the months and the term, so that they
    // never disagree with what they are made of.
    void derive();

    bool operator==(const TermSignals&) const = default;
};

// The signals of a lookup: the months as given (none when the list is empty), the top ten
// marked by List, the provider's intent or else a guess from the term's words, and the rest
// derived.
TermSignals GatherSignals(const SignalSources& sources, const WeakSpotList& list);

} // namespace market
