#include "Market.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace market;

TEST(KeywordMarket, SuggestsTermsHoldingEverySeedWordMostSearchedFirst) {
    Market m;
    m.setKeywords({{"learn guitar", 500},
                   {"guitar lessons", 900},
                   {"learn guitar online", 700},
                   {"Guitar Learn Fast", 700},
                   {"learning guitar", 800}, // "learning" is not the word "learn"
                   {"learn c++ guitar", 5}});
    EXPECT_TRUE(m.usesKeywordList());
    const auto rows = m.suggestions("Learn  Guitar");
    const std::vector<Suggestion> expected = {{"guitar learn fast", 700},
                                              {"learn guitar online", 700},
                                              {"learn guitar", 500},
                                              {"learn c++ guitar", 5}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(m.suggestions("c++").size(), 1u); // "+" reads as a blank on both sides
    EXPECT_TRUE(m.suggestions("drums").empty());
    EXPECT_TRUE(m.suggestions("").empty());
}

TEST(KeywordMarket, SupplyListOverridesSyntheticPages) {
    Market plain;
    Market m;
    m.setSupply({{"learn guitar", 1234}, {"C++ Book", 0}});
    EXPECT_EQ(m.pages("learn guitar"), 1234);
    EXPECT_EQ(m.pages("LEARN GUITAR"), 1234);
    EXPECT_EQ(m.pages("c+++book"), 0);
    EXPECT_EQ(m.pages("learn piano"), plain.pages("learn piano"));
}

// Imported terms are lower-cased in every script, so a seed or phrase typed with capitals must
// still find them; bytes that are not UTF-8 are left alone.
TEST(KeywordMarket, ListsMatchSeedsAndPhrasesWhateverTheirLetterCase) {
    Market m;
    m.setKeywords({{"learn guitar en espa\xC3\xB1ol", 40},
                   {"\xC3\xBC"
                    "ber guitar",
                    30}});
    m.setSupply({{"\xC3\xBC"
                  "ber guitar",
                  77},
                 {"caf\xE9 latin1", 5}});
    const auto rows = m.suggestions("GUITAR EN ESPA\xC3\x91OL");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].term, "learn guitar en espa\xC3\xB1ol");
    EXPECT_EQ(m.suggestions("\xC3\x9C"
                            "BER")
                  .size(),
              1u);
    EXPECT_EQ(m.pages("\xC3\x9C"
                      "ber Guitar"),
              77);
    EXPECT_EQ(m.pages("CAF\xE9 LATIN1"), 5); // not UTF-8: ASCII letters only, as before

    // A term given with capitals is shown lower-cased in every script and found by either case.
    Market capitals;
    capitals.setKeywords({{"\xC3\x9C"
                           "BER Drums+Bass",
                           20}});
    const std::vector<Suggestion> drums = {{"\xC3\xBC"
                                            "ber drums+bass",
                                            20}};
    EXPECT_EQ(capitals.suggestions("\xC3\xBC"
                                   "ber bass"),
              drums);
    EXPECT_EQ(capitals.suggestions("DRUMS \xC3\x9C"
                                   "BER"),
              drums);
    EXPECT_TRUE(capitals.suggestions("drum").empty());
}

// Words are parted by blanks and punctuation alike, in the seed and in the term.
TEST(KeywordMarket, SeedWordsMatchWordsPartedByPunctuation) {
    Market m;
    m.setKeywords({{"learn guitar, fast", 300},
                   {"learn guitar (free)", 200},
                   {"learn-guitar-online", 150},
                   {"learnguitar tips", 90},
                   {"\xC2\xBF"
                    "c\xC3\xB3mo aprender guitarra?",
                    80},
                   {"guitar learning", 70}});
    std::vector<std::string> terms;
    for (const Suggestion& s : m.suggestions("learn guitar"))
        terms.push_back(s.term);
    const std::vector<std::string> expected = {"learn guitar, fast", "learn guitar (free)",
                                               "learn-guitar-online"};
    EXPECT_EQ(terms, expected);
    EXPECT_EQ(m.suggestions("(free) guitar!").size(), 1u);
    EXPECT_EQ(m.suggestions("C\xC3\x93MO").size(), 1u); // "¿" parts words too
    EXPECT_TRUE(m.suggestions("?!").empty());           // a seed without a word
}

// A term with decomposed accents (as some tools write them) is the same term as the composed
// one, for suggestions, page counts and merging.
TEST(KeywordMarket, TermsCompareInNormalFormC) {
    const std::string composed = "learn guitar en espa\xC3\xB1ol";
    const std::string decomposed = "learn guitar en espan\xCC\x83ol";
    Market m;
    m.setKeywords({{decomposed, 40}});
    m.setSupply({{decomposed, 77}});
    const auto rows = m.suggestions("espa\xC3\xB1ol");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].term, composed); // shown composed
    EXPECT_EQ(m.pages(composed), 77);
    EXPECT_EQ(m.suggestions("ESPAN\xCC\x83OL").size(), 1u);
}

// A page lists the most searched matches up to the bound, and the log hears of the rest.
TEST(KeywordMarket, SuggestionPagesAreBoundedAndTheLeftOutCounted) {
    std::vector<Suggestion> keywords;
    for (int i = 0; i < 2500; ++i)
        keywords.push_back({"learn topic" + std::to_string(i), i});
    keywords.push_back({"other thing", 1'000'000});
    Market m;
    m.setKeywords(keywords);
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> told;
    m.setLeftOutLog([&told](std::string_view seed, std::size_t listed, std::size_t matched) {
        told.emplace_back(std::string(seed), listed, matched);
    });

    const auto rows = m.suggestions("learn");
    ASSERT_EQ(rows.size(), Market::kDefaultMaxSuggestions);
    EXPECT_EQ(rows.front().searches, 2499);
    EXPECT_EQ(rows.back().searches, 1500);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_tuple(std::string("learn"), std::size_t{1000}, std::size_t{2500}));

    m.setMaxSuggestions(10);
    EXPECT_EQ(m.suggestions("learn").size(), 10u);
    EXPECT_EQ(m.suggestions("other").size(), 1u);
    EXPECT_EQ(told.size(), 2u); // a page within the bound tells nothing
    m.setMaxSuggestions(0);
    EXPECT_EQ(m.suggestions("learn").size(), 2500u);
    EXPECT_EQ(told.size(), 2u);

    Market synthetic; // the built-in market keeps to the bound as well
    synthetic.setMaxSuggestions(5);
    EXPECT_EQ(synthetic.suggestions("learn").size(), 5u);
}
