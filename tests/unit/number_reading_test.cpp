/*
 * Table tests pin down each text reader in NumberReading and the regional separator. The readers
 * are: signed whole numbers at 64 and 32 bits, unsigned counts with grouping punctuation, floats
 * with one given decimal mark, and Profitability with either mark. Each table pairs an accepted
 * text with its value, and pairs each rejected form with nullopt. The tests that change Qt's
 * default locale save it first and set it back at the end. EXPECT failures don't return early, so
 * the restore is always reached.
 */
#include "text/NumberReading.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

struct WholeCase {
    const char* text;
    std::optional<std::int64_t> expected;
};

class WholeNumberTest : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeNumberTest, ReadsOnlyTheAcceptedForm) {
    const WholeCase& c = GetParam();
    EXPECT_EQ(ReadWholeNumber(QByteArray(c.text)), c.expected) << "text: [" << c.text << "]";
}

// Leading spaces are accepted but trailing ones and tabs are not. Leading zeros don't count
// against the range, so the 23-character "0…012" reads 12. Both 64-bit bounds read, while one past
// either bound fails, as do longer values that would wrap.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumberTest,
    ::testing::Values(WholeCase{"0", 0}, WholeCase{"42", 42}, WholeCase{" 42", 42},
                      WholeCase{"   42", 42}, WholeCase{"+7", 7}, WholeCase{"-5", -5},
                      WholeCase{" -5", -5}, WholeCase{"007", 7}, WholeCase{"-0", 0},
                      WholeCase{"2147483647", 2147483647}, WholeCase{"2147483648", 2147483648},
                      WholeCase{"3000000000", 3000000000}, WholeCase{"-3000000000", -3000000000},
                      WholeCase{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                      WholeCase{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                      WholeCase{" +0009223372036854775807",
                                std::numeric_limits<std::int64_t>::max()},
                      WholeCase{"00000000000000000000012", 12},
                      // Does not read:
                      WholeCase{"", std::nullopt}, WholeCase{" ", std::nullopt},
                      WholeCase{"?", std::nullopt}, WholeCase{"-", std::nullopt},
                      WholeCase{"+", std::nullopt}, WholeCase{"42 ", std::nullopt},
                      WholeCase{"4 2", std::nullopt}, WholeCase{"1,200", std::nullopt},
                      WholeCase{"1.200", std::nullopt}, WholeCase{"12a", std::nullopt},
                      WholeCase{"abc", std::nullopt}, WholeCase{"--5", std::nullopt},
                      WholeCase{"- 5", std::nullopt}, WholeCase{"\t42", std::nullopt},
                      WholeCase{"9223372036854775808", std::nullopt},
                      WholeCase{"-9223372036854775809", std::nullopt},
                      WholeCase{"18446744073709551616", std::nullopt},
                      WholeCase{"100000000000000000000", std::nullopt},
                      WholeCase{"99999999999999999999999999", std::nullopt},
                      WholeCase{"0x10", std::nullopt}, WholeCase{"$10", std::nullopt}));

// The array holds four bytes, "12", a NUL and "3". It does not read, so the reader does not end
// the text at the NUL and return 12.
TEST(WholeNumber, StopsAtAnEmbeddedNulByte) {
    EXPECT_EQ(ReadWholeNumber(QByteArray("12\0"
                                         "3",
                                         4)),
              std::nullopt);
}

// The same form, bounded to int32: both 32-bit limits read, and one past either is rejected.
TEST(SmallWholeNumber, HoldsTheSameReadingTo32Bits) {
    EXPECT_EQ(ReadSmallWholeNumber(" +42"), 42);
    EXPECT_EQ(ReadSmallWholeNumber("2147483647"), 2147483647);
    EXPECT_EQ(ReadSmallWholeNumber("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ReadSmallWholeNumber("2147483648"), std::nullopt);
    EXPECT_EQ(ReadSmallWholeNumber("-2147483649"), std::nullopt);
    EXPECT_EQ(ReadSmallWholeNumber("42 "), std::nullopt);
}

struct CountCase {
    const char* text;
    std::optional<std::int64_t> expected;
};

class CountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountTest, ReadsDigitsWithTheirPunctuation) {
    const CountCase& c = GetParam();
    EXPECT_EQ(ReadCount(QByteArray(c.text)), c.expected) << "text: [" << c.text << "]";
}

// Commas or full stops may group digits, and spaces may surround the count on both sides. No sign
// is accepted, and punctuation alone does not read.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountTest,
    ::testing::Values(CountCase{"1200", 1200}, CountCase{"1,200", 1200},
                      CountCase{" 1.234.567 ", 1234567}, CountCase{"3,000,000,000", 3000000000},
                      CountCase{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                      // Does not read:
                      CountCase{"9223372036854775808", std::nullopt}, CountCase{"-5", std::nullopt},
                      CountCase{"+5", std::nullopt}, CountCase{"?", std::nullopt},
                      CountCase{"", std::nullopt}, CountCase{" , ", std::nullopt},
                      CountCase{"12<br>", std::nullopt}));

struct FloatCase {
    const char* text;
    char separator;
    std::optional<long double> expected;
};

class FloatNumberTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatNumberTest, ReadsOnlyTheAcceptedForm) {
    const FloatCase& c = GetParam();
    const std::optional<long double> got = ReadFloatNumber(QByteArray(c.text), c.separator);
    ASSERT_EQ(got.has_value(), c.expected.has_value())
        << "text: [" << c.text << "] separator: " << c.separator;
    if (got) {
        EXPECT_EQ(*got, *c.expected) << "text: [" << c.text << "]";
    }
}

// Shortens the rejected rows of the table below.
constexpr auto None = std::nullopt;

// Only the separator passed in is a decimal mark, so "2.25" with ',' fails. "1e400" is past
// double's range yet equals its long double literal. "1e99999" is rejected, as are inf, nan and
// hex forms.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatNumberTest,
    ::testing::Values(
        FloatCase{"2.25", '.', 2.25L}, FloatCase{"0", '.', 0.0L}, FloatCase{"17", '.', 17.0L},
        FloatCase{"-1.5", '.', -1.5L}, FloatCase{"+1.5", '.', 1.5L},
        FloatCase{"  2.75  ", '.', 2.75L}, FloatCase{".5", '.', 0.5L}, FloatCase{"5.", '.', 5.0L},
        FloatCase{"1e3", '.', 1000.0L}, FloatCase{"1E3", '.', 1000.0L},
        FloatCase{"2.5e-1", '.', 0.25L}, FloatCase{"2.5E+2", '.', 250.0L},
        FloatCase{"-0.125", '.', -0.125L}, FloatCase{"2,25", ',', 2.25L},
        FloatCase{" -3,5e1 ", ',', -35.0L}, FloatCase{"123.45", '.', 123.45L},
        // The extended type reaches far beyond double.
        FloatCase{"1e400", '.', 1e400L},
        // Does not read:
        FloatCase{"", '.', None}, FloatCase{"  ", '.', None}, FloatCase{"?", '.', None},
        FloatCase{".", '.', None}, FloatCase{"-", '.', None}, FloatCase{"e5", '.', None},
        FloatCase{"1e", '.', None}, FloatCase{"1e+", '.', None}, FloatCase{"2.25", ',', None},
        FloatCase{"2,25", '.', None}, FloatCase{"1,000.5", '.', None},
        FloatCase{"1.2.3", '.', None}, FloatCase{"12abc", '.', None}, FloatCase{"1 2", '.', None},
        FloatCase{"inf", '.', None}, FloatCase{"nan", '.', None}, FloatCase{"0x1p3", '.', None},
        FloatCase{"--1", '.', None}, FloatCase{"\t1.5", '.', None},
        FloatCase{"1e99999", '.', None}));

// Uses '.' and ',' side by side in one process. The result depends only on the argument, whatever
// LC_NUMERIC says.
TEST(FloatNumber, IgnoresTheCLibraryLocale) {
    // Whatever separator the process locale uses, only the one passed in counts.
    EXPECT_EQ(ReadFloatNumber("1.5", '.'), 1.5L);
    EXPECT_EQ(ReadFloatNumber("1,5", ','), 1.5L);
    EXPECT_EQ(ReadFloatNumber("1,5", '.'), std::nullopt);
}

// A Profitability reads with either mark, whatever the regional settings, and never with both.
TEST(ProfitabilityNumber, ReadsEitherDecimalMarkAndNoThousandsSeparator) {
    using None = std::optional<long double>;
    // A single mark of either kind reads as the decimal mark. A text holding both, or ',' twice,
    // does not read, so "1.234,5" is not taken as 1234.5.
    const std::pair<const char*, std::optional<long double>> cases[] = {
        {"6,88", 6.88L},     {"38.45", 38.45L},   {" -2,5e1 ", -25.0L}, {"7", 7.0L},
        {"1,234.5", None()}, {"1.234,5", None()}, {"1,2,3", None()},    {"?", None()},
        {"", None()},        {",5", 0.5L},        {"5,", 5.0L},
    };
    const QLocale saved;
    // Each case must give the same result under both Qt defaults.
    for (const QLocale& regional : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(regional);
        for (const auto& [text, expected] : cases)
            EXPECT_EQ(ReadProfitability(text), expected)
                << text << " under " << regional.name().toStdString();
    }
    QLocale::setDefault(saved);
}

// The separator comes from Qt's default locale: ',' for German, '.' for United States and for C.
TEST(RegionalSeparator, FollowsTheDefaultLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(RegionalDecimalSeparator(), ',');
    EXPECT_EQ(ReadFloatNumber("2,875", RegionalDecimalSeparator()), 2.875L);
    EXPECT_EQ(ReadFloatNumber("2.875", RegionalDecimalSeparator()), std::nullopt);

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(RegionalDecimalSeparator(), '.');
    EXPECT_EQ(ReadFloatNumber("2.875", RegionalDecimalSeparator()), 2.875L);

    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(RegionalDecimalSeparator(), '.');
    QLocale::setDefault(saved);
}

} // namespace
