/*
 * Checks how result rows sort by one column: the topic as column 0 and three value cells as
 * columns 1 to 3. Tests go through SortedRowOrder for whole tables and through ListView1Compare on
 * keys from ReadSortKeys for single pairs. Helpers build rows that differ only in the tested cell,
 * so filler cannot decide an outcome. Table-driven cases fix expected orders and comparison signs,
 * including unreadable, missing and out-of-range values. Seeded random tables then check that
 * every result is a permutation with no neighbour pair out of order, and that fully readable
 * tables match a stable sort and do not change when sorted again.
 */
#include "results/RowSort.h"

#include <gtest/gtest.h>

#include <QByteArrayList>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Values defaults to empty, so Row(topic) gives a row with no value cells at all;
// MissingValuesCompareEqual and the topic comparisons rely on this.
ResultRow Row(const QByteArray& topic, const QByteArrayList& values = {}) {
    ResultRow row;
    row.topic = topic;
    row.values = values;
    return row;
}

// Rows holding one value in the given column; the other values are filler that must not matter.
std::vector<ResultRow> RowsWith(int column, const QByteArrayList& texts) {
    std::vector<ResultRow> rows;
    for (const QByteArray& text : texts) {
        // Column 0 is the topic itself; the three values are then equal filler, so they cannot
        // decide the order.
        if (column == 0)
            rows.push_back(Row(text, {"1", "1", "1"}));
        else {
            QByteArrayList values{"7", "7", "7"};
            // Value columns are 1-based against the 0-based list: for column 2 and text "5" the
            // row holds {"7", "5", "7"} with topic "t".
            values[column - 1] = text;
            rows.push_back(Row("t", values));
        }
    }
    return rows;
}

// The comparison the sort makes of two rows, A then B.
int CompareRows(const ResultRow& a, const ResultRow& b, int column) {
    // Keys are read for the two-row table together and then compared by index, so a test sees the
    // same keys and comparison the sort uses; a negative result means A goes before B.
    return ListView1Compare(ReadSortKeys({a, b}, column), 0, 1);
}

QByteArray Key(const ResultRow& row, int column) {
    // QList::value gives an empty array for an index past the end, so a row lacking that value
    // yields an empty key instead of failing.
    return column == 0 ? row.topic : row.values.value(column - 1);
}

// Maps the sorted indices back to the tested cell, so expectations can be written as the input
// texts in their expected order.
QByteArrayList SortedKeys(int column, const QByteArrayList& texts) {
    const std::vector<ResultRow> rows = RowsWith(column, texts);
    QByteArrayList keys;
    for (int index : SortedRowOrder(rows, column))
        keys.append(Key(rows[static_cast<std::size_t>(index)], column));
    return keys;
}

struct SortCase {
    const char* name;
    int column;
    QByteArrayList input;
    QByteArrayList expected;
};

class ColumnSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(ColumnSortTest, ShowsTheExpectedOrder) {
    const SortCase& c = GetParam();
    EXPECT_EQ(SortedKeys(c.column, c.input), c.expected);
}

// Per these cases, columns 1 and 3 sort largest first and column 2 smallest first. The final
// lambda names each test after its case, so a failure is reported under a name such as
// ExtremeDemands.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnSortTest,
    ::testing::Values(
        SortCase{"DemandLargestFirst", 1, {"350", "1200", "90"}, {"1200", "350", "90"}},
        SortCase{"SupplySmallestFirst", 2, {"5000", "12", "700"}, {"12", "700", "5000"}},
        SortCase{"TopicsCaseAlike", 0, {"beta", "Alpha", "alpha2"}, {"Alpha", "alpha2", "beta"}},
        SortCase{"UnderscoreAfterLetters", 0, {"_x", "zebra"}, {"zebra", "_x"}},
        SortCase{"HighCodesAfterAscii", 0, {"\xE9t\xE9", "~", "Z"}, {"Z", "~", "\xE9t\xE9"}},
        SortCase{"NegativeDemandAfterZero", 1, {"-5", "0"}, {"0", "-5"}},
        SortCase{"BlankBeforeNumberReads", 1, {"7", " 42"}, {" 42", "7"}},
        SortCase{"ExtremeDemands",
                 1,
                 {"-9223372036854775808", "9223372036854775807"},
                 {"9223372036854775807", "-9223372036854775808"}},
        SortCase{"ExtremeSupplies",
                 2,
                 {"9223372036854775807", "-9223372036854775808"},
                 {"-9223372036854775808", "9223372036854775807"}},
        SortCase{"SuppliesInTheBillions",
                 2,
                 {"9223372036854775807", "3000000000", "2147483647", "700"},
                 {"700", "2147483647", "3000000000", "9223372036854775807"}},
        SortCase{"DemandsInTheBillions",
                 1,
                 {"350", "3000000000", "9223372036854775807"},
                 {"9223372036854775807", "3000000000", "350"}},
        SortCase{"ProfitLargestFirst", 3, {"2.25", "2.875"}, {"2.875", "2.25"}},
        SortCase{"ProfitLargeValues", 3, {"1.5", "123.45", "40"}, {"123.45", "40", "1.5"}},
        // Rows rated under another locale, or opened from its files, sort with the others.
        SortCase{"ProfitEitherDecimalMark",
                 3,
                 {"6,88", "38.45", "120,5", "0.25"},
                 {"120,5", "38.45", "6,88", "0.25"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

struct CompareCase {
    const char* name;
    int column;
    QByteArray a;
    QByteArray b;
    int expectedSign; // of ListView1Compare(A, B)
};

class CompareTest : public ::testing::TestWithParam<CompareCase> {};

int SignOf(int value) {
    // Yields -1, 0 or 1 without branching: -7 gives 0 - 1 = -1 and 12 gives 1 - 0 = 1, so the sign
    // cases do not depend on comparison magnitudes.
    return (value > 0) - (value < 0);
}

TEST_P(CompareTest, GivesTheExpectedSign) {
    const CompareCase& c = GetParam();
    // Both rows come from RowsWith, so only the tested cell differs between them.
    const std::vector<ResultRow> rows = RowsWith(c.column, {c.a, c.b});
    EXPECT_EQ(SignOf(CompareRows(rows[0], rows[1], c.column)), c.expectedSign);
    // The same pair the other way round gives the opposite sign.
    EXPECT_EQ(SignOf(CompareRows(rows[1], rows[0], c.column)), -c.expectedSign);
}

// Per these cases, profits within one half compare equal: 2 against 2.5 gives 0, while 1 against
// 2.5 does not. Values that do not read, values past the 64-bit range, and values with a trailing
// blank compare equal to the readable value they meet here.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareTest,
    ::testing::Values(CompareCase{"TopicSameLetters", 0, "abc", "ABC", 0},
                      CompareCase{"TopicPrefixFirst", 0, "alpha", "alpha2", -1},
                      CompareCase{"TopicEmptyFirst", 0, "", "a", -1},
                      CompareCase{"TopicOnlyAtoZMapped", 0, "\xE9", "\xC9", 1},
                      CompareCase{"TopicBracketAfterUpperZ", 0, "[", "z", 1},
                      CompareCase{"ProfitWithinHalfEqual", 3, "2.25", "2.75", 0},
                      CompareCase{"ProfitExactHalfEqual", 3, "2", "2.5", 0},
                      CompareCase{"ProfitHalfNegativeEqual", 3, "2.5", "2", 0},
                      CompareCase{"ProfitOneAndHalfApart", 3, "1", "2.5", 1},
                      CompareCase{"ProfitJustOverHalf", 3, "2", "2.5000001", 1},
                      CompareCase{"ProfitExponent", 3, "1e1", "9", -1},
                      CompareCase{"ProfitHugeDifference", 3, "-1e4000", "1e4000", 1},
                      CompareCase{"ProfitUnreadable", 3, "abc", "99", 0},
                      CompareCase{"ProfitCommaMark", 3, "2,75", "99", 1},
                      CompareCase{"ProfitTwoMarks", 3, "1.002,75", "99", 0},
                      CompareCase{"SupplyQuestionMark", 2, "?", "5", 0},
                      CompareCase{"SupplyBeyond32Bit", 2, "3000000000", "5", 1},
                      CompareCase{"SupplyLargest64Bit", 2, "9223372036854775807", "3000000000", 1},
                      CompareCase{"SupplyBeyond64Bit", 2, "9223372036854775808", "5", 0},
                      CompareCase{"DemandBeyond64Bit", 1, "-9223372036854775809", "5", 0},
                      CompareCase{"SupplyTrailingBlank", 2, "42 ", "5", 0},
                      CompareCase{"SupplyEmpty", 2, "", "5", 0},
                      CompareCase{"DemandEqual", 1, "+12", "12", 0},
                      CompareCase{"DemandExtremesNoOverflow", 1, "-9223372036854775808",
                                  "9223372036854775807", 1},
                      CompareCase{"SupplyExtremesNoOverflow", 2, "-9223372036854775808",
                                  "9223372036854775807", -1}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

// The topic comparison returns a raw difference, not just a sign. "aB" against "Ad" compares as
// uppercase and gives 'B' - 'D' = -2. "abc" against "A" matches on the shared letter and gives the
// length difference 3 - 1 = 2. 0xFF against 'a' gives 255 - 65 = 190.
TEST(RowSortCompare, TopicResultIsTheCodeOrLengthDifference) {
    EXPECT_EQ(CompareRows(Row("aB"), Row("Ad"), 0), 'B' - 'D');
    EXPECT_EQ(CompareRows(Row("abc"), Row("A"), 0), 2);
    EXPECT_EQ(CompareRows(Row("\xFF"), Row("a"), 0), 0xFF - 'A');
}

// For each column a partial row lacks, comparing it with a full row must give 0 in both
// directions, so a missing cell ranks neither above nor below a present one.
TEST(RowSortCompare, MissingValuesCompareEqual) {
    const ResultRow full = Row("full", {"100", "5", "9.5"});
    const std::vector<ResultRow> partial = {Row("none"), Row("demand", {"1"}),
                                            Row("supply", {"1", "1"})};
    for (const ResultRow& half : partial) {
        for (int column = 1; column <= 3; ++column) {
            // hasValue takes the 0-based value index; columns the row does hold are skipped, e.g.
            // the demand row is tested only in columns 2 and 3.
            if (half.hasValue(column - 1))
                continue;
            EXPECT_EQ(CompareRows(full, half, column), 0) << half.topic.data() << column;
            EXPECT_EQ(CompareRows(half, full, column), 0) << half.topic.data() << column;
        }
    }
}

TEST(RowSortCompare, ProfitReadsEitherDecimalMarkAndNeverAThousandsSeparator) {
    struct Case {
        QByteArray a;
        QByteArray b;
        int expectedSign;
    };
    // Comma and dot both read as the decimal mark. "2,25" against "2,875" gives 1 because profit
    // sorts largest first. A value with both marks does not read and compares equal, like "?".
    const Case cases[] = {
        {"2,25", "2,875", 1}, {"2.25", "2,875", 1}, {"2,875", "2.25", -1},
        {"2,25", "2.75", 0},  {"1,234.5", "9", 0},  {"1.234,5", "9", 0}, // two marks do not read
        {"?", "2,875", 0},    {"2.875", "?", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignOf(CompareRows(Row("a", {"1", "1", c.a}), Row("b", {"1", "1", c.b}), 3)),
                  c.expectedSign)
            << c.a.constData() << " / " << c.b.constData();
}

TEST(RowSortOrder, EmptyAndSingleRow) {
    EXPECT_TRUE(SortedRowOrder({}, 1).empty());
    EXPECT_EQ(SortedRowOrder({Row("only", {"1"})}, 1), std::vector<int>{0});
}

// The rows at indices 1, 2 and 5 all hold 5 in column 2 and compare equal, so they must keep that
// relative order wherever the other rows land.
TEST(RowSortOrder, EqualRowsKeepTheirOrder) {
    const std::vector<ResultRow> rows = RowsWith(2, {"?", "5", "5", "x", "1", "5"});
    const std::vector<int> order = SortedRowOrder(rows, 2);
    std::vector<int> fives;
    for (int index : order)
        if (rows[static_cast<std::size_t>(index)].values[1] == "5")
            fives.push_back(index);
    EXPECT_EQ(fives, (std::vector<int>{1, 2, 5}));
}

// Random tables of readable, unreadable and missing values: whatever the comparison says, the
// result holds every row once and no two neighbours stand the wrong way round.
QByteArray RandomValue(std::mt19937& random, int column, bool readableOnly) {
    // With readableOnly every call takes kind 0; otherwise kinds 0, 4 and 5 all fall through to a
    // readable value, so about half the values read.
    const int kind = readableOnly ? 0 : static_cast<int>(random() % 6);
    if (kind == 1)
        return "?";
    // Either a number one past the 64-bit range or digits followed by a letter.
    if (kind == 2)
        return random() % 2 ? "9223372036854775808" : "12x";
    if (kind == 3)
        return "";
    if (column == 3) {
        // Values on a fine grid, so many pairs lie within one half of each other.
        const int tenths = static_cast<int>(random() % 200) - 50;
        return QByteArray::number(tenths / 10.0, 'f', 1);
    }
    if (column == 0) {
        static const char kAlphabet[] = "aAbBzZ_~\xE9 1";
        QByteArray text;
        // Lengths run from 0 to 4, so empty topics and shared prefixes turn up often.
        const int length = static_cast<int>(random() % 5);
        for (int i = 0; i < length; ++i)
            text.append(kAlphabet[random() % (sizeof(kAlphabet) - 1)]);
        return text;
    }
    // A quarter of values are small numbers from -5 to 14, a quarter are the two 64-bit limits,
    // and half fall between 0 and 99999.
    const int range = static_cast<int>(random() % 4);
    if (range == 0)
        return QByteArray::number(static_cast<qint64>(random() % 20) - 5);
    if (range == 1)
        return random() % 2 ? "9223372036854775807" : "-9223372036854775808";
    return QByteArray::number(static_cast<qint64>(random() % 100000));
}

std::vector<ResultRow> RandomTable(std::mt19937& random, bool readableOnly) {
    // 2 + random() % 499 gives 2 to 500 rows, so every table has at least one neighbour pair.
    const int count = 2 + static_cast<int>(random() % 499);
    std::vector<ResultRow> rows;
    for (int i = 0; i < count; ++i) {
        ResultRow row;
        row.topic = RandomValue(random, 0, true);
        // Five times in eight a row holds all three values, otherwise 0, 1 or 2, so missing
        // trailing cells are common; readable tables always hold three.
        const int held = readableOnly ? 3 : static_cast<int>(random() % 8 < 5 ? 3 : random() % 3);
        for (int v = 0; v < held; ++v)
            row.values.append(RandomValue(random, v + 1, readableOnly));
        rows.push_back(row);
    }
    return rows;
}

// Fails on a wrong size, an index out of range or a repeated index; once the size matches, no
// repeats also means no index is absent.
bool IsPermutation(const std::vector<int>& order, std::size_t count) {
    if (order.size() != count)
        return false;
    std::vector<bool> seen(count, false);
    for (int index : order) {
        if (index < 0 || static_cast<std::size_t>(index) >= count ||
            seen[static_cast<std::size_t>(index)])
            return false;
        seen[static_cast<std::size_t>(index)] = true;
    }
    return true;
}

TEST(RowSortOrder, RandomTablesWithUnreadableAndMissingValues) {
    // Each seed gives a reproducible table; the seed and column in each message identify a failing
    // case.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const std::vector<ResultRow> rows = RandomTable(random, false);
        for (int column = 0; column <= 3; ++column) {
            const std::vector<int> order = SortedRowOrder(rows, column);
            ASSERT_TRUE(IsPermutation(order, rows.size()))
                << "seed " << seed << " column " << column;
            // Written as k + 1 < size so an empty order cannot wrap the unsigned bound.
            for (std::size_t k = 0; k + 1 < order.size(); ++k) {
                const ResultRow& a = rows[static_cast<std::size_t>(order[k])];
                const ResultRow& b = rows[static_cast<std::size_t>(order[k + 1])];
                // Only neighbouring pairs are checked here; the full match against a stable sort
                // is made only for the readable tables below.
                ASSERT_LE(CompareRows(a, b, column), 0)
                    << "seed " << seed << " column " << column << " place " << k;
            }
        }
    }
}

TEST(RowSortOrder, RandomReadableTablesAreFullySorted) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        const std::vector<ResultRow> rows = RandomTable(random, true);
        // Once every value reads, columns 0 to 2 are consistent orders: the result must be the
        // one a stable sort gives. Profitability's "within one half" equality is not transitive,
        // so there only neighbours can be checked.
        for (int column = 0; column <= 3; ++column) {
            const std::vector<int> order = SortedRowOrder(rows, column);
            ASSERT_TRUE(IsPermutation(order, rows.size()));
            if (column == 3) {
                for (std::size_t k = 0; k + 1 < order.size(); ++k)
                    ASSERT_LE(CompareRows(rows[static_cast<std::size_t>(order[k])],
                                          rows[static_cast<std::size_t>(order[k + 1])], 3),
                              0)
                        << "seed " << seed << " place " << k;
                continue;
            }
            std::vector<int> expected(rows.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = static_cast<int>(i);
            // The reference is a stable sort with CompareRows < 0 as less, so ties keep input
            // order and the result must match index for index.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return CompareRows(rows[static_cast<std::size_t>(a)],
                                   rows[static_cast<std::size_t>(b)], column) < 0;
            });
            ASSERT_EQ(order, expected) << "seed " << seed << " column " << column;

            // Sorting the sorted rows again changes nothing.
            std::vector<ResultRow> sorted;
            for (int index : order)
                sorted.push_back(rows[static_cast<std::size_t>(index)]);
            std::vector<int> identity(sorted.size());
            for (std::size_t i = 0; i < identity.size(); ++i)
                identity[i] = static_cast<int>(i);
            // Rebuilt in sorted order, the rows must come back as 0, 1, 2 and so on; any swap of
            // equal rows would show here.
            ASSERT_EQ(SortedRowOrder(sorted, column), identity) << "seed " << seed;
        }
    }
}

TEST(RowSortOrder, AnyComparisonOutcomeStillGivesAPermutation) {
    // A column number outside 0..3 compares every pair equal: nothing may move.
    const std::vector<ResultRow> rows = RowsWith(1, {"3", "1", "2"});
    // The values 3, 1, 2 are out of order, so any real column would move them; an unchanged {0, 1,
    // 2} shows that no row moved.
    EXPECT_EQ(SortedRowOrder(rows, 9), (std::vector<int>{0, 1, 2}));
}

} // namespace
