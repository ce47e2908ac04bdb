#include "MarketText.h"

#include <gtest/gtest.h>

using namespace market;

TEST(MarketText, PercentDecodeTable) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"learn%20guitar", "learn guitar"},
        {"%22foo+bar%22", "\"foo bar\""},
        {"%2a%2A", "**"},
        {"100%", "100%"}, // a lone "%" stays
        {"100%%20cotton", "100% cotton"},
        {"%G1%2", "%G1%2"}, // not an escape
        {"a&b", "a&b"},
        {"caf\xe9%20au%20lait", "caf\xe9 au lait"}, // raw 8-bit bytes pass unchanged
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentDecode(c.in), c.out) << c.in;
}

TEST(MarketText, DisplayTermAndMatchKeyTable) {
    struct Case {
        std::string in, display, key;
    };
    const Case cases[] = {
        {"  Learn   Guitar ", "learn guitar", "learn guitar"},
        {"tom &amp; jerry", "tom &amp jerry", "tom &amp jerry"}, // no ";" can reach a link text
        {"a<b>c", "a b c", "a b c"},
        {"c++ Book", "c++ book", "c book"},
        {"\xC9tude\tpiano", "\xC9tude piano", "\xC9tude piano"}, // only A-Z are lowered
        {"+", "+", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayTerm(c.in), c.display) << c.in;
        EXPECT_EQ(MatchKey(c.in), c.key) << c.in;
    }
    // The wire form of a search phrase meets the file's form of the same phrase.
    EXPECT_EQ(MatchKey(PercentDecode("c+++book")), MatchKey("C++ book"));
}

TEST(MarketText, ThousandsSeparatedTable) {
    const std::pair<long long, std::string> cases[] = {{0, "0"},
                                                       {999, "999"},
                                                       {1000, "1,000"},
                                                       {1230000, "1,230,000"},
                                                       {2000000000, "2,000,000,000"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ThousandsSeparated(value), text);
}

TEST(MarketText, StableHashIsFixed) {
    // The figures users see depend on these values: a change here changes every market.
    EXPECT_EQ(StableHash("learn", "searches"), 10869894556769817562ULL);
    EXPECT_NE(StableHash("learn", "searches"), StableHash("learn", "pages"));
    EXPECT_NE(StableHash("ab", "c"), StableHash("a", "bc"));
    const double u = UnitInterval(StableHash("learn", "searches"));
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
}
