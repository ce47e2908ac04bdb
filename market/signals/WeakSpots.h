#pragma once

#include "signals/SerpResults.h"
#include "signals/WeakSpotList.h"

#include <string>
#include <string_view>
#include <vector>

namespace market {

// How open the first page is: of the results present (up to ten), how many are on forum, Q&A or
// user-generated sites, and how many titles miss one of the term's words.
struct WeakSpotCount {
    int weak = 0;
    int present = 0;
    int titlesLackingTermWord = 0;

    // "3/10": weak spots of the results present.
    std::string text() const;

    bool operator==(const WeakSpotCount&) const = default;
};

// Results marked: weakSpot by List, titleLacksTermWord when a word of Term is not a whole word
// of the title (letter case aside: "guitar" is not in "Guitars for sale").
std::vector<OrganicResult> MarkWeakSpots(std::string_view term, std::vector<OrganicResult> results,
                                         const WeakSpotList& list);

WeakSpotCount CountWeakSpots(const std::vector<OrganicResult>& marked);

} // namespace market
