/*
 * Tests the market's answers in-process: the synthetic suggestion and page figures, the HTML pages
 * a reader must parse back, the reading of terms and phrases from query strings, the routing of
 * suggestion requests, and the status each method and target earns. Get, SuggestTarget and
 * SearchTarget build targets the way the program encodes them and pass them through AnswerRequest
 * with a fixed month label. The pagereader functions then read rows and counts back from each
 * body, so every page test checks that writer and reader agree. Each test builds its own Market,
 * and some change it with setKeywords or setSupply before asking.
 */
#include "Market.h"
#include "MarketText.h"
#include "PageReader.h"
#include "http/MarketHttp.h"

#include <gtest/gtest.h>

#include <set>

using namespace market;

namespace {

// Records a failure without stopping when the status is not 200, and still returns the body, so
// the checks that follow run on whatever page came back.
std::string Get(const Market& m, const std::string& target) {
    Answer a = AnswerRequest(m, "GET", target, "November 2026");
    EXPECT_EQ(a.status, 200) << target;
    return a.body;
}

// Only spaces are encoded, as %20; "&" goes in raw, so "tom & jerry" becomes
// "term=tom%20&%20jerry", which the term extraction must still read whole.
std::string SuggestTarget(const std::string& rawTerm) {
    std::string term;
    for (char c : rawTerm)
        term += c == ' ' ? std::string("%20") : std::string(1, c);
    return "/d/searchinventory/suggestion/?term=" + term + "&mkt=us&lang=en_US";
}

// Spaces become "+" and the phrase is wrapped in %22 quotes, so "c++ book" arrives as
// "%22c+++book%22" and the reader has to tell literal pluses from spaces.
std::string SearchTarget(const std::string& topic) {
    std::string phrase;
    for (char c : topic)
        phrase += c == ' ' ? '+' : c;
    return "/search?p=%22" + phrase + "%22";
}

} // namespace

// The seeds cover one letter, nonsense, long phrases and a Latin-1 byte; for each one the rows
// must number 20 to 60, be distinct, contain the seed's display form, have at least one search,
// and be sorted by searches in descending order.
TEST(SyntheticMarket, ShapeOfSuggestionsForManySeeds) {
    const char* seeds[] = {"learn",  "how to",      "learn guitar",        "dog training",
                           "x",      "zzqx wibble", "learn guitar online", "make money online fast",
                           "caf\xe9"};
    for (const char* seed : seeds) {
        auto rows = Market::SyntheticSuggestions(seed);
        ASSERT_GE(rows.size(), 20u) << seed;
        ASSERT_LE(rows.size(), 60u) << seed;
        std::set<std::string> terms;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(terms.insert(rows[i].term).second) << "repeated " << rows[i].term;
            EXPECT_NE(rows[i].term.find(DisplayTerm(seed)), std::string::npos) << rows[i].term;
            EXPECT_GE(rows[i].searches, 1);
            if (i > 0) {
                EXPECT_GE(rows[i - 1].searches, rows[i].searches) << seed;
            }
            // No row may hold an uppercase ASCII letter, a semicolon or an angle bracket.
            EXPECT_EQ(rows[i].term.find_first_of(";<>ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                      std::string::npos);
        }
        // The seed itself is one of the rows, exactly once.
        EXPECT_EQ(terms.count(DisplayTerm(seed)), 1u) << "the seed itself is listed: " << seed;
    }
}

TEST(SyntheticMarket, SameTermSameFiguresAndCoherentDrillDown) {
    EXPECT_EQ(Market::SyntheticSuggestions("learn"), Market::SyntheticSuggestions("learn"));
    // Case and a trailing space do not change the list, so the seed is normalised before any
    // figure is derived from it.
    EXPECT_EQ(Market::SyntheticSuggestions("Learn "), Market::SyntheticSuggestions("learn"));
    EXPECT_NE(Market::SyntheticSuggestions("learn"), Market::SyntheticSuggestions("earn"));
    // Figures fixed for good: users compare runs made on different days.
    EXPECT_EQ(Market::SyntheticSearches("learn guitar"), 11727);
    EXPECT_EQ(Market().pages("learn guitar"), 17048268);

    // A suggestion keeps its figures when it becomes the seed, and leads to longer terms of its
    // own.
    const auto parent = Market::SyntheticSuggestions("learn");
    // Takes the middle row as the new seed; its own list must hold it with the same search count,
    // and every other row there must contain it and be longer.
    const Suggestion& child = parent[parent.size() / 2];
    const auto next = Market::SyntheticSuggestions(child.term);
    bool seedFound = false;
    for (const Suggestion& s : next) {
        if (s.term == child.term) {
            seedFound = true;
            EXPECT_EQ(s.searches, child.searches);
        } else {
            // Comparing the find result against npos with false is the same as requiring that the
            // row contains the child's term.
            EXPECT_EQ(s.term.find(child.term) == std::string::npos, false) << s.term;
            EXPECT_GT(s.term.size(), child.term.size());
        }
    }
    EXPECT_TRUE(seedFound);

    // Counts spread over a long tail rather than bunching up.
    long long top = 0, bottom = Market::kMaxCount;
    // Finds the largest and smallest counts; starting bottom at kMaxCount lets any row lower it.
    // For example, a bottom of 50 requires a top above 500.
    for (const Suggestion& s : parent) {
        top = std::max(top, s.searches);
        bottom = std::min(bottom, s.searches);
    }
    EXPECT_GT(top, 10 * bottom);
    Market m;
    // pages also ignores case and doubled spaces, and stays within 0 to kMaxCount.
    EXPECT_EQ(m.pages("learn guitar"), m.pages("LEARN  guitar"));
    EXPECT_GE(m.pages("learn guitar"), 0);
    EXPECT_LE(m.pages("learn guitar"), Market::kMaxCount);
}

// Rows read back from the page must match m.suggestions in order, with the count as decimal text.
// The first row must also appear in the exact markup the reader relies on, with a non-breaking
// space before the count and before the link.
TEST(SuggestionPage, ProgramReadsEveryRowBack) {
    Market m;
    for (const char* seed : {"learn", "how to", "tom & jerry", "caf\xe9 au lait"}) {
        const std::string page = Get(m, SuggestTarget(seed));
        const auto expected = m.suggestions(seed);
        const auto rows = pagereader::SuggestionRows(page);
        ASSERT_EQ(rows.size(), expected.size()) << seed;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first, std::to_string(expected[i].searches));
            EXPECT_EQ(rows[i].second, expected[i].term);
        }
        EXPECT_NE(page.find("<tr><td>&nbsp;" + std::to_string(expected[0].searches) +
                            "</td><td>&nbsp;<a href='"),
                  std::string::npos);
    }
}

// An empty term gives no rows. Once setKeywords installs a list, a seed that matches none of its
// keywords gives none either.
TEST(SuggestionPage, EmptyAndUnknownSeedsGiveNoRows) {
    Market m;
    EXPECT_TRUE(pagereader::SuggestionRows(Get(m, SuggestTarget(""))).empty());
    m.setKeywords({{"learn guitar", 10}});
    EXPECT_TRUE(pagereader::SuggestionRows(Get(m, SuggestTarget("piano"))).empty());
}

// Supply is looked up without regard to case ("Foo Bar"), keeps zero as "0", matches "c++ book"
// despite its pluses, and is not misled by a topic made of the words around the page's count. A
// topic outside the supply, "learn", shows whatever m.pages gives for it.
TEST(SearchPage, ProgramReadsTheCount) {
    Market m;
    m.setSupply({{"foo bar", 1230000}, {"zero hits", 0}, {"c++ book", 42}, {"of about for", 7}});
    struct Case {
        std::string topic, supply;
    };
    const Case cases[] = {
        {"foo bar", "1230000"}, {"Foo Bar", "1230000"},
        {"zero hits", "0"},     {"c++ book", "42"}, // arrives as "c+++book"
        {"of about for", "7"},  {"learn", std::to_string(m.pages("learn"))},
    };
    for (const Case& c : cases) {
        const std::string page = Get(m, SearchTarget(c.topic));
        EXPECT_EQ(pagereader::SupplyText(page), c.supply) << c.topic;
    }
    // The count is grouped in thousands with commas, so 1230000 prints as 1,230,000, and the topic
    // is set in bold.
    EXPECT_NE(
        SearchPage("foo bar", 1230000).find("Results 1 - 10 of about 1,230,000 for <b>foo bar</b>"),
        std::string::npos);
}

// The term may stand anywhere in the query, and %20 and "+" both decode to spaces. An empty value
// gives "" while a missing term or an empty query gives nullopt, so callers can tell the two
// apart.
TEST(Queries, TermAndPhraseExtractionTable) {
    struct Case {
        std::string query;
        std::optional<std::string> value;
    };
    const Case terms[] = {
        {"term=learn&mkt=us&lang=en_US", "learn"},
        {"term=how%20to&mkt=us&lang=en_US", "how to"},
        {"term=tom%20&%20jerry&mkt=us&lang=en_US", "tom & jerry"},
        {"term=a+b", "a b"},
        {"mkt=us&term=x&lang=en_US", "x"},
        {"term=&mkt=us&lang=en_US", ""},
        {"mkt=us&lang=en_US", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : terms)
        EXPECT_EQ(SuggestionTermFromQuery(c.query), c.value) << c.query;
    // The %22 quotes are stripped when present, an unquoted value is taken as it is, reading stops
    // at a following "&" parameter, and a phrase with no closing quote keeps what remains.
    const Case phrases[] = {
        {"p=%22foo+bar%22", "foo bar"},
        {"p=%22tom+&+jerry%22", "tom & jerry"},
        {"p=%22c", "c"}, // a phrase cut at "#" loses its closing quote
        {"p=%22foo%22&fr=home", "foo"},
        {"p=plain&x=1", "plain"},
        {"p=%22caf\xe9%22", "caf\xe9"},
        {"q=foo", std::nullopt},
    };
    for (const Case& c : phrases)
        EXPECT_EQ(SearchPhraseFromQuery(c.query), c.value) << c.query;
}

// A suggestion request is read once: its term, market and language come out of the routing.
TEST(Requests, SuggestionCarriesItsMarketAndLanguage) {
    struct Case {
        std::string target, term, market, language;
    };
    // Market and language are percent-decoded ("fr%2Dx" becomes "fr-x") and a "#" fragment is
    // dropped. A path without the trailing slash still routes as a suggestion, with an empty
    // market and language.
    const Case cases[] = {
        {"/d/searchinventory/suggestion/?term=learn&mkt=us&lang=en_US", "learn", "us", "en_US"},
        {"/d/searchinventory/suggestion/?term=tom%20&%20jerry&mkt=de&lang=de_DE", "tom & jerry",
         "de", "de_DE"},
        {"/d/searchinventory/suggestion/?term=a&mkt=fr%2Dx&lang=fr_FR#frag", "a", "fr-x", "fr_FR"},
        {"/d/searchinventory/suggestion?term=a", "a", "", ""},
    };
    for (const Case& c : cases) {
        const RoutedRequest routed = RouteRequest("GET", c.target);
        ASSERT_EQ(routed.kind, RoutedRequest::Kind::Suggestion) << c.target;
        EXPECT_EQ(routed.term, c.term) << c.target;
        EXPECT_EQ(routed.market, c.market) << c.target;
        EXPECT_EQ(routed.language, c.language) << c.target;
    }
}

TEST(Requests, StatusTable) {
    Market m;
    // kMaxTargetBytes letters plus the path and quotes always exceed the limit, whatever its
    // value, so this target must get 414.
    const std::string longTarget = "/search?p=%22" + std::string(kMaxTargetBytes, 'a') + "%22";
    struct Case {
        std::string method, target;
        int status;
    };
    // Only exact uppercase GET and HEAD are allowed, and other methods get 405. A target must
    // start with "/", so absolute and relative forms get 400. An encoded NUL, a raw space and a
    // missing p or term value also give 400.
    const Case cases[] = {
        {"GET", "/search?p=%22a%22", 200},
        {"HEAD", "/", 200},
        {"GET", "/d/searchinventory/suggestion?term=a", 200},
        {"GET", "/nowhere", 404},
        {"GET", "/search/", 404},
        {"GET", "/d/searchinventory/suggestion/?mkt=us", 400},
        {"GET", "/search", 400},
        {"GET", "/search?p=%22a%00b%22", 400},
        {"GET", "/d/searchinventory/suggestion/?term=a%00", 400},
        {"GET", "/search?p=a b", 400}, // a lenient parser's reading of "GET /search?p=a b HTTP/1.1"
        {"GET", "search", 400},
        {"GET", "http://127.0.0.1/search?p=a", 400},
        {"GET", "", 400},
        {"", "/", 400},
        {"POST", "/search?p=a", 405},
        {"get", "/", 405},
        {"GET", longTarget, 414},
    };
    for (const Case& c : cases) {
        Answer a = AnswerRequest(m, c.method, c.target, "November 2026");
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.target.substr(0, 60);
        // Every answer, errors included, starts its headers with Content-Type text/html. It sets
        // headOnly only for HEAD, and a 405 ends its headers with Allow listing GET and HEAD.
        ASSERT_FALSE(a.headers.empty());
        EXPECT_EQ(a.headers.front(),
                  (std::pair<std::string, std::string>{"Content-Type", "text/html"}));
        EXPECT_EQ(a.headOnly, c.method == "HEAD");
        if (c.status == 405) {
            EXPECT_EQ(a.headers.back(),
                      (std::pair<std::string, std::string>{"Allow", "GET, HEAD"}));
        }
        // An error body is a full HTML page titled with its status code. SupplyText gives "?" when
        // it finds no count.
        if (c.status != 200) {
            EXPECT_NE(a.body.find("<html>"), std::string::npos);
            EXPECT_NE(a.body.find("<title>" + std::to_string(c.status) + " "), std::string::npos);
            // An error page gives no rows and no count to a reader that is handed it anyway.
            EXPECT_TRUE(pagereader::SuggestionRows(a.body).empty());
            EXPECT_EQ(pagereader::SupplyText(a.body), "?");
        }
    }
}
