#include "text/AsciiCase.h"
#include "text/TextUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace {

struct TextCase {
    QByteArray input;
    QByteArray expected;
};

TEST(ReverseTextTest, ReversesEveryByte) {
    const TextCase cases[] = {
        {"abc", "cba"},
        {"", ""},
        {"a", "a"},
        {"ab\xe9z", "z\xe9"
                    "ba"},
        {"Foo Bar", "raB ooF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReverseText(c.input), c.expected) << c.input.toStdString();
    }
    // Embedded NUL bytes count as characters like any other.
    const QByteArray withNul("a\0b", 3);
    EXPECT_EQ(ReverseText(withNul), QByteArray("b\0a", 3));
}

TEST(StripNumberPunctuationTest, DropsCommasFullStopsAndBlanksOnly) {
    const TextCase cases[] = {
        {" 1,230,000", "1230000"},
        {"1.230.000", "1230000"},
        {"1 230 000", "1230000"},
        {"1,234.5", "12345"},
        {"?", "?"},
        {"", ""},
        {" 12 million pages", "12millionpages"},
        {"1\t2\xa0"
         "3",
         "1\t2\xa0"
         "3"}, // tab and non-breaking space stay
        {", . ,", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StripNumberPunctuation(c.input), c.expected) << c.input.toStdString();
    }
}

TEST(LowerCaseAsciiTest, MapsOnlyAToZ) {
    EXPECT_EQ(LowerCaseAscii("OF About 12 FOR"), "of about 12 for");
    EXPECT_EQ(LowerCaseAscii("@[`{\xc4\xe4"), "@[`{\xc4\xe4");
    EXPECT_EQ(LowerCaseAscii("AZaz"), "azaz");
}

TEST(UpperCaseAsciiTest, MapsOnlyAToZ) {
    // The bytes between Z and a keep their places, so a sort on upper-cased topics puts
    // "_" after the letters; lower-casing would put it before them.
    EXPECT_EQ(UpperCaseAscii("of About 12 for"), "OF ABOUT 12 FOR");
    EXPECT_EQ(UpperCaseAscii("@[`{\xc4\xe4"), "@[`{\xc4\xe4");
    EXPECT_EQ(UpperCaseAscii("AZaz"), "AZAZ");
}

TEST(StartsWithIgnoringAsciiCaseTest, ComparesOnlyThePrefix) {
    struct Case {
        QByteArray text;
        QByteArray prefix;
        bool expected;
    };
    const Case cases[] = {
        {"http://host/", "http://", true},
        {"HTTP://host/", "http://", true},
        {"HtTp://", "http://", true},
        {"http:/", "http://", false},
        {"https://host/", "http://", false},
        {"", "", true},
        {"x", "", true},
        {"\xc4ttp://", "\xe4ttp://", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartsWithIgnoringAsciiCase(c.text, c.prefix), c.expected) << c.text.constData();
}

struct ReplaceCase {
    QByteArray text;
    QByteArray find;
    QByteArray replacement;
    QByteArray expected;
};

TEST(ReplaceAllTextTest, DocumentedResults) {
    const ReplaceCase cases[] = {
        {"foo bar baz", " ", "+", "foo+bar+baz"},
        {"Foo  Bar", " ", "%20", "Foo%20%20Bar"},
        {"ABC", "b", "x", "AxC"},
        {"abc", "B", "x", "axc"},
        {" lead and trail ", " ", "+", "+lead+and+trail+"},
        {"no blanks HERE", "x", "y", "no blanks HERE"},
        {"abc", "", "x", "abc"},
        {"", "a", "b", ""},
        // Searching again from the start catches occurrences that replacements form.
        {"aaaa", "aa", "a", "a"},
        {"AaAa", "aa", "a", "a"}, // each insertion is the Replacement as given
        // An empty Replacement removes everything that removals bring together.
        {"aabb", "ab", "", ""},
        {"xaabbyab", "ab", "", "xy"},
        {"ABab", "ab", "", ""},
        {"aAbBc", "Ab", "", "c"},
        // Inserted Replacement keeps its case and is matched without case.
        {"xAAB", "ab", "B", "xB"},
        // Replacement longer than Find that cannot overlap it: one replacement each.
        {"a b c", " ", "%20", "a%20b%20c"},
        {"abcabc", "bc", "XYZ", "aXYZaXYZ"},
        // A Replacement whose edges can form Find anew, where the repeated search soon ends.
        {"aab", "ab", "ba", "baa"},
        {"abab", "ab", "ba", "bbaa"},
        {"aaab", "ab", "bba", "bbbbbbbbaaa"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceAllText(c.text, c.find, c.replacement), c.expected)
            << c.text.toStdString() << " / " << c.find.toStdString() << " / "
            << c.replacement.toStdString();
    }
}

// The rule as stated: find the first occurrence in the lower-cased text, replace it, and
// search again from the start, until none is left. Only used where it is known to end.
QByteArray ReplaceByRestarting(QByteArray text, const QByteArray& find,
                               const QByteArray& replacement) {
    if (find.isEmpty())
        return text;
    const QByteArray lowerFind = LowerCaseAscii(find);
    for (qsizetype at = LowerCaseAscii(text).indexOf(lowerFind); at >= 0;
         at = LowerCaseAscii(text).indexOf(lowerFind)) {
        text.remove(at, find.size());
        text.insert(at, replacement);
    }
    return text;
}

QByteArray RandomText(std::mt19937& random, int maxLength, const char* alphabet) {
    const std::string letters(alphabet);
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    QByteArray text;
    for (int i = length(random); i > 0; --i)
        text.append(letters[pick(random)]);
    return text;
}

TEST(ReplaceAllTextTest, MatchesRestartingSearchOnRandomShrinkingCases) {
    // A Replacement shorter than Find always ends under the repeated search, and overlaps and
    // removals that bring occurrences together are frequent with a two-letter alphabet.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        const QByteArray find = RandomText(random, 4, "abAB");
        if (find.isEmpty())
            continue;
        QByteArray replacement = RandomText(random, static_cast<int>(find.size()) - 1, "abAB");
        const QByteArray text = RandomText(random, 24, "abAB ");
        ASSERT_EQ(ReplaceAllText(text, find, replacement),
                  ReplaceByRestarting(text, find, replacement))
            << text.toStdString() << " / " << find.toStdString() << " / "
            << replacement.toStdString();
    }
}

// The same rule, giving up after a number of steps or once the text grows long.
std::optional<QByteArray> ReplaceByRestartingBounded(QByteArray text, const QByteArray& find,
                                                     const QByteArray& replacement) {
    const QByteArray lowerFind = LowerCaseAscii(find);
    int steps = 0;
    for (qsizetype at = LowerCaseAscii(text).indexOf(lowerFind); at >= 0;
         at = LowerCaseAscii(text).indexOf(lowerFind)) {
        if (++steps > 300 || text.size() > 600)
            return std::nullopt;
        text.remove(at, find.size());
        text.insert(at, replacement);
    }
    return text;
}

TEST(ReplaceAllTextTest, MatchesRestartingSearchWheneverThatEndsSoon) {
    // Replacements as long as Find or longer, whose edges may form new occurrences.
    std::mt19937 random(99);
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        const QByteArray find = RandomText(random, 3, "ab");
        if (find.isEmpty())
            continue;
        const QByteArray replacement = RandomText(random, 4, "abAB");
        if (replacement.size() < find.size())
            continue;
        if (LowerCaseAscii(replacement).contains(LowerCaseAscii(find)))
            continue;
        const QByteArray text = RandomText(random, 12, "abAB");
        const std::optional<QByteArray> expected =
            ReplaceByRestartingBounded(text, find, replacement);
        if (!expected)
            continue;
        ++compared;
        ASSERT_EQ(ReplaceAllText(text, find, replacement), *expected)
            << text.toStdString() << " / " << find.toStdString() << " / "
            << replacement.toStdString();
    }
    EXPECT_GT(compared, 2000);
}

TEST(ReplaceAllTextTest, MatchesRestartingSearchWhenReplacementCannotOverlap) {
    std::mt19937 random(7);
    const ReplaceCase shapes[] = {
        {"", " ", "+", ""},     {"", " ", "%20", ""}, {"", "ab", "xyz", ""},
        {"", "aba", "ccc", ""}, {"", "b", "xx", ""},
    };
    for (int round = 0; round < 2000; ++round) {
        for (const auto& shape : shapes) {
            const QByteArray text = RandomText(random, 30, "abAB x");
            ASSERT_EQ(ReplaceAllText(text, shape.find, shape.replacement),
                      ReplaceByRestarting(text, shape.find, shape.replacement))
                << text.toStdString();
        }
    }
}

TEST(ReplaceAllTextTest, ReplacementThatWouldNeverEndGetsOnePass) {
    // Under the repeated search each of these would insert a new occurrence with every
    // replacement (or grow the text without end); a single left-to-right pass is made instead.
    const ReplaceCase cases[] = {
        {"a b", " ", "  ", "a  b"},
        {"a b", " ", "x x", "ax xb"},
        {"abc", "b", "XbX", "aXbXc"},
        {"abc", "B", "xbx", "axbxc"}, // contained without regard to case
        {"aaa", "a", "aa", "aaaaaa"},
        {"aab", "ab", "bbaa", "abbaa"}, // overlaps its own edges: grows for ever
        {"aaba", "aba", "baab", "abaab"},
        // Doubles the text for every 'a' in front of the 'b': 2^60 bytes were it followed.
        {QByteArray(60, 'a') + "b", "ab", "bba", QByteArray(59, 'a') + "bba"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceAllText(c.text, c.find, c.replacement), c.expected)
            << c.text.toStdString() << " / " << c.find.toStdString() << " / "
            << c.replacement.toStdString();
    }
}

TEST(ReplaceAllTextTest, FindsOfEveryLengthMatchAsTheRestartingSearchDoes) {
    // Finds of 256 bytes and more, and of 65,536 and more, are matched by other means than
    // short ones; nested occurrences that removals bring together, letter case and
    // Replacements that complete Find with their neighbours must all come out the same.
    std::mt19937 random(7);
    for (const int length : {255, 256, 65535, 65536, 70001}) {
        QByteArray find;
        std::uniform_int_distribution<int> letter(0, 3);
        for (int i = 0; i < length; ++i)
            find.append("abAB"[letter(random)]);
        const QByteArray upper = find.toUpper();
        const qsizetype half = length / 2;
        const QByteArray cases[][2] = {
            // Removing the inner occurrence joins its halves into another one.
            {"<" + find.left(half) + upper + find.mid(half) + ">", ""},
            // A shorter Replacement made of Find's first bytes completes it again.
            {find.left(half) + find + find.mid(half - 1), find.left(1)},
            // A Replacement as long as Find that forms no new occurrence.
            {"x" + find + "y" + upper.left(length - 1), QByteArray(length, 'z')},
        };
        for (const auto& c : cases) {
            ASSERT_EQ(ReplaceAllText(c[0], find, c[1]), ReplaceByRestarting(c[0], find, c[1]))
                << "Find of " << length << " bytes";
        }
    }
}

TEST(ReplaceAllTextTest, LongTextOfCollapsingOccurrences) {
    // 200,000 'a's then as many 'b's: removing "ab" brings the next pair together each time.
    const QByteArray text = QByteArray(200000, 'a') + QByteArray(200000, 'b');
    EXPECT_EQ(ReplaceAllText(text, "ab", ""), "");
    EXPECT_EQ(ReplaceAllText(QByteArray(100001, 'a'), "aa", "a"), "a");
}

} // namespace
