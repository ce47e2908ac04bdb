#pragma once

#include "signals/MonthlySearches.h"

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace market {

// The searches of a suggestion whose provider has no figure ("no data", kept apart from 0); the
// page shows "?" for it.
inline constexpr long long kNoSearches = -1;

struct Suggestion {
    std::string term;       // display form (see DisplayTerm)
    long long searches = 0; // monthly searches

    bool operator==(const Suggestion&) const = default;
};

// The market that the service answers from. Without user data it is synthetic: every term gets
// 20 to 60 suggestions built from the term and a vocabulary of intent and topic words, with
// search and page counts that depend only on the term, so the same request always gives the
// same page and a suggestion keeps its figures when it becomes the next seed.
// With a keyword list, suggestions come from that list; with a supply list, its page counts
// replace the synthetic ones. Read-only once built, so any number of threads may ask.
class Market {
public:
    // term -> monthly searches, in file order; terms are stored in their display form, with
    // non-ASCII letters lower-cased too.
    void setKeywords(std::vector<Suggestion> keywords);
    // phrase -> pages; phrases are matched by their ListKey (lower-cased letters of any script).
    void setSupply(const std::vector<std::pair<std::string, long long>>& supply);

    bool usesKeywordList() const { return keywordListSet_; }

    // The monthly searches a keyword planner export gave its terms; for a term given twice, the
    // first file's.
    void setKeywordMonths(std::vector<std::pair<std::string, MonthlySearches>> months);
    // Those of Term (matched by its ListKey); null when no file gave any.
    const MonthlySearches* keywordMonths(std::string_view term) const;

    // A suggestion page lists at most this many terms, the most searched ones: each row costs the
    // program a page-count lookup, so a seed that matches tens of thousands of terms would
    // otherwise start a run of tens of thousands of requests. 0 lists every match.
    static constexpr std::size_t kDefaultMaxSuggestions = 1000;
    void setMaxSuggestions(std::size_t count) { maxSuggestions_ = count; }
    std::size_t maxSuggestions() const { return maxSuggestions_; }

    // Told, from whichever thread asked, when a seed matched more terms than a page lists.
    using LeftOutLog =
        std::function<void(std::string_view seed, std::size_t listed, std::size_t matched)>;
    void setLeftOutLog(LeftOutLog log) { leftOutLog_ = std::move(log); }

    // The suggestions for Seed, most searched first (ties by term), at most maxSuggestions().
    // From the user's list, a term matches when each word of the seed is a word of the term,
    // words being parted by blanks and punctuation ("learn guitar" finds "learn guitar, fast").
    // Empty for a seed without a word.
    std::vector<Suggestion> suggestions(std::string_view seed) const;

    // The number of pages that hold Phrase.
    long long pages(std::string_view phrase) const;
    // The pages a supply list gives for Phrase; nullopt when no list names it.
    std::optional<long long> listedPages(std::string_view phrase) const;

    // The synthetic figures, also used for terms the user's lists do not cover.
    static long long SyntheticSearches(std::string_view term);
    static long long SyntheticPages(std::string_view phrase, long long searches);
    static std::vector<Suggestion> SyntheticSuggestions(std::string_view seed);

    // Figures are kept within what the program reads as a whole number, a signed 64-bit one:
    // 9,223,372,036,854,775,807. Below that, the figure a list gives is served as it is.
    static constexpr long long kMaxCount = std::numeric_limits<long long>::max();

private:
    // Its words are found in the term when a seed is matched: a list of 200,000 terms would
    // otherwise hold each of them twice.
    struct Keyword {
        std::string term;
        long long searches = 0;
    };
    std::vector<Keyword> keywords_;                                  // most searched first
    std::unordered_map<std::string, long long> keywordSearches_;     // ListKey -> searches
    std::unordered_map<std::string, long long> supply_;              // ListKey -> pages
    std::unordered_map<std::string, MonthlySearches> keywordMonths_; // ListKey -> months
    bool keywordListSet_ = false;
    std::size_t maxSuggestions_ = kDefaultMaxSuggestions;
    LeftOutLog leftOutLog_;
};

} // namespace market
