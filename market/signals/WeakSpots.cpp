/*
 * Flags each organic result by whether the weak-spot list matches its site and whether its title
 * misses any word of the term, then tallies both flags. CountWeakSpots only reads the flags, so
 * results must pass through MarkWeakSpots first.
 */
#include "signals/WeakSpots.h"

#include "signals/TermWords.h"

#include <algorithm>
#include <set>

namespace market {

std::string WeakSpotCount::text() const {
    return std::to_string(weak) + "/" + std::to_string(present);
}

std::vector<OrganicResult> MarkWeakSpots(std::string_view term, std::vector<OrganicResult> results,
                                         const WeakSpotList& list) {
    const std::vector<std::string> termWords = LowerCaseWords(term);
    for (OrganicResult& result : results) {
        result.weakSpot = list.matches(result.domain, result.url);
        const std::vector<std::string> titleWords = LowerCaseWords(result.title);
        const std::set<std::string> inTitle(titleWords.begin(), titleWords.end());
        // An empty term has no words, so no title counts as lacking one.
        result.titleLacksTermWord =
            std::any_of(termWords.begin(), termWords.end(),
                        [&inTitle](const std::string& word) { return !inTitle.contains(word); });
    }
    return results;
}

WeakSpotCount CountWeakSpots(const std::vector<OrganicResult>& marked) {
    WeakSpotCount count;
    // present counts every result passed in, whatever their number.
    count.present = static_cast<int>(marked.size());
    for (const OrganicResult& result : marked) {
        count.weak += result.weakSpot ? 1 : 0;
        count.titlesLackingTermWord += result.titleLacksTermWord ? 1 : 0;
    }
    return count;
}

} // namespace market
