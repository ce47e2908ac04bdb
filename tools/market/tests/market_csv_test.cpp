/*
 * Checks two things through public calls only: how ReadTwoColumnCsv treats good, bad, blank and
 * header lines, and how a Market answers from lists given to it. Read turns a string into a stream
 * so that each case is a literal. The Market cases pin down word matching, ordering and case
 * folding as the service will show them.
 */
#include "Market.h"
#include "MarketCsv.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace market;

namespace {

CsvLoad Read(const std::string& text) {
    std::istringstream in(text);
    return ReadTwoColumnCsv(in);
}

} // namespace

TEST(Csv, ReadsGoodLinesAndReportsBadOnesByLine) {
    const CsvLoad load =
        Read("\xEF\xBB\xBFterm,monthly searches\r\n" // 1 header (after a byte-order mark)
             "learn guitar,5400\r\n"                 // 2
             "\r\n"                                  // 3 blank
             "\"learn, then play\",\"1,200\"\n"      // 4 quoted comma, thousands comma
             "missing number\n"                      // 5
             "learn piano,lots\n"                    // 6
             "learn drums,12,extra\n"                // 7
             "\"open quote,5\n"                      // 8
             ",77\n"                                 // 9 empty term
             "LEARN  Guitar,99\n"                    // 10 repeats line 2
             "learn harp,-5\n"                       // 11
             "learn flute,3000000000\n"              // 12 beyond what the program reads
             "  \"say \"\"hi\"\"\" , 7 \n"           // 13 quotes inside, blanks around
             "learn oboe,0");                        // 14 no newline at the end
    ASSERT_EQ(load.entries.size(), 4u);
    EXPECT_EQ(load.entries[0].text, "learn guitar");
    EXPECT_EQ(load.entries[0].number, 5400);
    // Both commas survive: the one inside the quoted text, and the thousands comma that ReadCount
    // drops.
    EXPECT_EQ(load.entries[1].text, "learn, then play");
    EXPECT_EQ(load.entries[1].number, 1200);
    EXPECT_EQ(load.entries[2].text, "say \"hi\"");
    EXPECT_EQ(load.entries[2].line, 13);
    EXPECT_EQ(load.entries[3].number, 0);

    std::vector<int> badLines;
    for (const CsvProblem& p : load.problems) {
        badLines.push_back(p.line);
        EXPECT_FALSE(p.message.empty());
    }
    EXPECT_EQ(badLines, (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(Csv, OnlyTheFirstLineMayBeAHeader) {
    EXPECT_TRUE(Read("term,searches\nfoo,1\n").problems.empty());
    const CsvLoad load = Read("foo,1\nterm,searches\n");
    ASSERT_EQ(load.problems.size(), 1u);
    EXPECT_EQ(load.problems[0].line, 2);
    // Empty input yields no entries and no problems.
    EXPECT_TRUE(Read("").entries.empty());
}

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
    // Rows come back lower-cased and most searched first. The two rows at 700 appear in text
    // order. "guitar lessons" lacks "learn", and "learning guitar" does not hold the word "learn".
    const std::vector<Suggestion> expected = {{"guitar learn fast", 700},
                                              {"learn guitar online", 700},
                                              {"learn guitar", 500},
                                              {"learn c++ guitar", 5}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(m.suggestions("c++").size(), 1u); // "+" reads as a blank on both sides
    EXPECT_TRUE(m.suggestions("drums").empty());
    // An empty seed matches nothing rather than every term.
    EXPECT_TRUE(m.suggestions("").empty());
}

TEST(KeywordMarket, SupplyListOverridesSyntheticPages) {
    Market plain;
    Market m;
    m.setSupply({{"learn guitar", 1234}, {"C++ Book", 0}});
    EXPECT_EQ(m.pages("learn guitar"), 1234);
    // Lookups ignore case, and "c+++book" finds "C++ Book"; a zero count in the list is honoured,
    // not treated as absent.
    EXPECT_EQ(m.pages("LEARN GUITAR"), 1234);
    EXPECT_EQ(m.pages("c+++book"), 0);
    // A phrase missing from the list gets exactly the figure a Market without lists gives.
    EXPECT_EQ(m.pages("learn piano"), plain.pages("learn piano"));
}
