#include "Market.h"

#include <gtest/gtest.h>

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
