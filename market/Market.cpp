#include "Market.h"

#include "MarketText.h"
#include "TermCase.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace market {

namespace {

// Formats and qualifiers combine into two-word tails ("course online", "book for beginners").
const char* const kFormats[] = {"course", "book",   "lessons",  "classes", "tutorial", "guide",
                                "ebook",  "videos", "training", "program", "tips",     "software"};
const char* const kQualifiers[] = {"online",  "for beginners", "free",       "for kids",
                                   "at home", "pdf",           "for adults", "step by step",
                                   "fast",    "made easy",     "near me",    "in 30 days"};
// Intent words used alone after the seed.
const char* const kIntents[] = {"for beginners", "online",    "free",   "course",   "book",
                                "tutorial",      "guide",     "tips",   "classes",  "lessons",
                                "step by step",  "at home",   "fast",   "for kids", "for dummies",
                                "ebook",         "pdf",       "video",  "software", "app",
                                "secrets",       "made easy", "review", "cheap",    "certification",
                                "workshop",      "ideas",     "tools",  "jobs",     "basics"};
// Intent words placed before the seed.
const char* const kPrefixes[] = {"how to", "best", "free", "easy", "where to"};
// Topics open a one-word seed ("learn guitar"); longer seeds are narrowed by intents only, so
// drilling down stays on its subject.
const char* const kTopics[] = {
    "guitar",       "piano",       "spanish",     "french",   "photography", "cooking",
    "yoga",         "knitting",    "python",      "drawing",  "chess",       "golf",
    "gardening",    "investing",   "marketing",   "writing",  "painting",    "swimming",
    "dog training", "baking",      "meditation",  "excel",    "sewing",      "singing",
    "fishing",      "woodworking", "calligraphy", "japanese", "poker",       "sql"};

bool ContainsAllWords(const std::vector<std::string>& haystack,
                      const std::vector<std::string>& needles) {
    return std::all_of(needles.begin(), needles.end(), [&](const std::string& w) {
        return std::find(haystack.begin(), haystack.end(), w) != haystack.end();
    });
}

// Whether Word stands in Term as a whole word: what stands on either side of it, if anything,
// is no letter, digit or mark (SeedWords).
bool HasWord(std::string_view term, std::string_view word) {
    for (std::size_t pos = term.find(word); pos != std::string_view::npos;
         pos = term.find(word, pos + 1)) {
        const std::size_t end = pos + word.size();
        if ((pos == 0 || !IsWordCharacter(CodePointBefore(term, pos))) &&
            (end == term.size() || !IsWordCharacter(CodePointAt(term, end))))
            return true;
    }
    return false;
}

bool MostSearchedFirst(const Suggestion& a, const Suggestion& b) {
    if (a.searches != b.searches)
        return a.searches > b.searches;
    return a.term < b.term;
}

} // namespace

long long Market::SyntheticSearches(std::string_view term) {
    const std::string key = MatchKey(term);
    if (key.empty())
        return 0;
    const auto words = static_cast<double>(KeyWords(key).size());
    // Each added word divides the volume by about five; within that, a long tail: the hash picks
    // a factor between 1 and 1/40 on a log scale, so most terms sit well below the head.
    const double head = 1.2e6 / std::pow(5.5, words - 1.0);
    const double factor = std::pow(40.0, -UnitInterval(StableHash(key, "searches")));
    return std::clamp(std::llround(head * factor), 1LL, kMaxCount);
}

long long Market::SyntheticPages(std::string_view phrase, long long searches) {
    const std::string key = MatchKey(phrase);
    if (key.empty())
        return 0;
    // Pages per monthly search, 2 to 1,500 on a log scale: some niches crowded, some empty.
    const double ratio = 2.0 * std::pow(750.0, UnitInterval(StableHash(key, "pages")));
    // Clamped as a double: a list's figure near the maximum times the ratio is beyond any
    // whole number.
    const double pages = std::clamp(static_cast<double>(searches) * ratio, 0.0, 9.2e18);
    return std::llround(pages);
}

std::vector<Suggestion> Market::SyntheticSuggestions(std::string_view seed) {
    const std::string term = DisplayTerm(seed);
    const std::string key = MatchKey(term);
    if (key.empty())
        return {};
    const std::vector<std::string> seedWords = KeyWords(key);

    std::vector<std::string> pool;
    auto consider = [&](const std::string& extra, bool before) {
        // Skip an extra that repeats the seed's own words ("learn online online").
        if (ContainsAllWords(seedWords, KeyWords(extra)))
            return;
        pool.push_back(before ? extra + " " + term : term + " " + extra);
    };
    for (const char* intent : kIntents)
        consider(intent, false);
    for (const char* prefix : kPrefixes)
        consider(prefix, true);
    if (seedWords.size() == 1)
        for (const char* topic : kTopics)
            consider(topic, false);
    for (const char* format : kFormats)
        for (const char* qualifier : kQualifiers) {
            const std::string extra = std::string(format) + " " + qualifier;
            if (!ContainsAllWords(seedWords, KeyWords(format)) &&
                !ContainsAllWords(seedWords, KeyWords(qualifier)))
                pool.push_back(term + " " + extra);
        }

    // Shuffle with a generator seeded by the term, then keep 19 to 59 distinct extras.
    std::uint64_t state = StableHash(key, "suggest");
    for (std::size_t i = pool.size(); i > 1; --i)
        std::swap(pool[i - 1], pool[NextRandom(state) % i]);
    const std::size_t wanted = 20 + NextRandom(state) % 41;

    std::vector<Suggestion> out;
    std::set<std::string> seen{key};
    out.push_back({term, SyntheticSearches(term)});
    for (const std::string& candidate : pool) {
        if (out.size() >= wanted)
            break;
        if (!seen.insert(MatchKey(candidate)).second)
            continue;
        out.push_back({candidate, SyntheticSearches(candidate)});
    }
    std::sort(out.begin(), out.end(), MostSearchedFirst);
    return out;
}

void Market::setKeywords(std::vector<Suggestion> keywords) {
    keywordListSet_ = true;
    keywords_.clear();
    keywordSearches_.clear();
    keywords_.reserve(keywords.size());
    keywordSearches_.reserve(keywords.size());
    std::stable_sort(keywords.begin(), keywords.end(), MostSearchedFirst);
    for (Suggestion& s : keywords) {
        std::string key = ListKey(s.term);
        if (key.empty() || !keywordSearches_.emplace(key, s.searches).second)
            continue;
        // Lower-cased in any script, so that the words of its key stand in the term itself.
        keywords_.push_back({DisplayTerm(UnicodeLower(s.term)), s.searches});
    }
}

void Market::setSupply(const std::vector<std::pair<std::string, long long>>& supply) {
    supply_.clear();
    supply_.reserve(supply.size());
    for (const auto& [phrase, pages] : supply) {
        std::string key = ListKey(phrase);
        if (!key.empty())
            supply_.emplace(std::move(key), pages);
    }
}

std::vector<Suggestion> Market::suggestions(std::string_view seed) const {
    const std::size_t limit =
        maxSuggestions_ == 0 ? std::numeric_limits<std::size_t>::max() : maxSuggestions_;
    std::vector<Suggestion> out;
    std::size_t matched = 0;
    if (!usesKeywordList()) {
        out = SyntheticSuggestions(seed);
        matched = out.size();
    } else {
        const std::vector<std::string> seedWords = SeedWords(ListKey(seed));
        if (seedWords.empty())
            return out;
        // Most searched first already: the first matches are the ones a bounded page lists.
        for (const Keyword& k : keywords_)
            if (std::all_of(seedWords.begin(), seedWords.end(),
                            [&k](const std::string& w) { return HasWord(k.term, w); }) &&
                ++matched <= limit)
                out.push_back({k.term, k.searches});
    }
    if (out.size() > limit)
        out.resize(limit);
    if (matched > out.size() && leftOutLog_)
        leftOutLog_(seed, out.size(), matched);
    return out;
}

std::optional<long long> Market::listedPages(std::string_view phrase) const {
    if (auto it = supply_.find(ListKey(phrase)); it != supply_.end())
        return it->second;
    return std::nullopt;
}

long long Market::pages(std::string_view phrase) const {
    const std::string key = MatchKey(phrase);
    if (key.empty())
        return 0;
    const std::string listKey = ListKey(phrase);
    if (auto it = supply_.find(listKey); it != supply_.end())
        return it->second;
    if (auto it = keywordSearches_.find(listKey); it != keywordSearches_.end())
        return SyntheticPages(key, std::max(it->second, 1LL));
    return SyntheticPages(key, SyntheticSearches(key));
}

void Market::setKeywordMonths(std::vector<std::pair<std::string, MonthlySearches>> months) {
    keywordMonths_.reserve(months.size());
    for (auto& [term, searches] : months)
        keywordMonths_.try_emplace(ListKey(term), std::move(searches));
}

const MonthlySearches* Market::keywordMonths(std::string_view term) const {
    const auto found = keywordMonths_.find(ListKey(term));
    return found == keywordMonths_.end() ? nullptr : &found->second;
}

} // namespace market
