/*
 * Checks IniDocument, which parses INI text into sections and keys, reads and sets values and
 * serializes the result. An unchanged document must come out byte for byte, and names match
 * whatever their case. setValue changes only the value of an existing key, or adds a line after
 * the last key of its section. A missing section is appended using the file's own line end. Values
 * read back exactly as set, except that line breaks become blanks.
 */
#include "results/IniDocument.h"

#include <gtest/gtest.h>

namespace {

// Parses and serializes with no change in between.
QByteArray roundTrip(const QByteArray& bytes) {
    return IniDocument(bytes).serialize();
}

TEST(IniDocument, UnchangedDocumentComesOutByteForByte) {
    // Covers a missing final line end, a lone CR, lines that are neither key nor section, spaced
    // headers, tabs and '#' comments. All must be kept as they are.
    const QByteArray cases[] = {
        "",
        "\n",
        "[a]\r\nx=1\r\n\r\n; note\r\n[b]\ny = 2 \n",
        "; only a comment without line end",
        "[item0]\ntopic=t\n; closing comment without line end",
        "junk line\n[s]\nno equals sign here\n\n\n  [ spaced ]  \nk=v\r",
        "[s]\n\tkey\t=\t\"quoted\"\t\n#hash comment\n",
    };
    for (const QByteArray& text : cases)
        EXPECT_EQ(roundTrip(text), text) << text.toStdString();
}

TEST(IniDocument, NamesMatchRegardlessOfCase) {
    const IniDocument doc("[ITEM0]\nTopic=Cooking\n");
    EXPECT_TRUE(doc.sectionHasKeys("item0"));
    EXPECT_EQ(doc.value("Item0", "TOPIC"), QByteArray("Cooking"));
}

// Blanks around a value are dropped, then one pair of enclosing quotes: "" "x" "" keeps the inner
// quotes, and a lone quote stays. The first '=' splits key from value, so f reads x=y. A line
// starting with ';' is a comment, not a key.
TEST(IniDocument, ReadsValuesWithoutBlanksAndOneQuotePair) {
    const IniDocument doc("[s]\n"
                          "a =  plain  \n"
                          "b=\" 1,375 \"\n"
                          "c=\"\"x\"\"\n"
                          "d=\"\n"
                          "e=\n"
                          "f=x=y\n"
                          "; g=comment\n");
    EXPECT_EQ(doc.value("s", "a"), QByteArray("plain"));
    EXPECT_EQ(doc.value("s", "b"), QByteArray(" 1,375 "));
    EXPECT_EQ(doc.value("s", "c"), QByteArray("\"x\""));
    EXPECT_EQ(doc.value("s", "d"), QByteArray("\""));
    EXPECT_EQ(doc.value("s", "e"), QByteArray(""));
    EXPECT_EQ(doc.value("s", "f"), QByteArray("x=y"));
    EXPECT_FALSE(doc.value("s", "g").has_value());
    EXPECT_FALSE(doc.value("s", "; g").has_value());
    EXPECT_FALSE(doc.value("t", "a").has_value());
}

// Values with edge blanks, quotes, '=', ';', brackets, a NUL byte and bytes above 127 must survive
// a write and a read. setValue must therefore write them in a form the reader undoes.
TEST(IniDocument, ValuesReadBackExactlyAsSet) {
    const QByteArray values[] = {"",
                                 " ",
                                 "1,375 ",
                                 " lead",
                                 "\"quoted\"",
                                 "\"",
                                 "a\"b",
                                 "\"half",
                                 "tab\t",
                                 "x=y;z",
                                 "[not a section]",
                                 "; not a comment",
                                 QByteArray(5000, 'v'),
                                 QByteArray("nul\0inside", 10),
                                 "\xe9t\xe9"};
    IniDocument doc;
    int n = 0;
    for (const QByteArray& value : values)
        doc.setValue("s", "k" + QByteArray::number(n++), value);
    const IniDocument reread(doc.serialize());
    n = 0;
    for (const QByteArray& value : values)
        EXPECT_EQ(reread.value("s", "k" + QByteArray::number(n++)), value) << value.toStdString();
}

// CR and LF each become one blank: "\r\n" gives two blanks and the trailing "\r" one. The text
// therefore stays a single line, and the document keeps one section.
TEST(IniDocument, LineBreaksInValuesBecomeBlanksAndCannotInjectSections) {
    IniDocument doc;
    doc.setValue("item0", "topic", "evil\r\n[item1]\ntopic=injected\r");
    doc.setValue("item0", "demand", "5");
    const QByteArray text = doc.serialize();
    const IniDocument reread(text);
    EXPECT_EQ(reread.sectionCount(), 1);
    EXPECT_EQ(reread.sectionName(0), QByteArray("item0"));
    EXPECT_EQ(reread.value("item0", "topic"), QByteArray("evil  [item1] topic=injected "));
    EXPECT_EQ(reread.value("item0", "demand"), QByteArray("5"));
}

// Keys match regardless of case. The key's case and the blanks around '=' stay, while everything
// after '=', including " ; x", is replaced by the new value.
TEST(IniDocument, ChangesOnlyTheValueOfAnExistingKey) {
    IniDocument doc("; head\r\n[Other]\r\nkeep = me\r\n\r\n[ITEM0]\r\nTOPIC = old ; x\r\n"
                    "extra=1\r\n");
    doc.setValue("item0", "topic", "new");
    EXPECT_EQ(doc.serialize(), QByteArray("; head\r\n[Other]\r\nkeep = me\r\n\r\n[ITEM0]\r\n"
                                          "TOPIC = new\r\nextra=1\r\n"));
}

// Setting the value the line already reads, quotes and blanks aside, marks nothing modified and
// keeps the text unchanged.
TEST(IniDocument, SettingTheSameValueLeavesTheLineAndTheDocumentAlone) {
    const QByteArray text = "[item0]\ntopic =  \"same\"   \n";
    IniDocument doc(text);
    doc.setValue("ITEM0", "Topic", "same");
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.serialize(), text);
}

// New keys go after the section's last key, before the comment and blank line ahead of the next
// section. A second new key follows the first.
TEST(IniDocument, NewKeyGoesAfterTheLastKeyOfItsSection) {
    IniDocument doc("[item0]\nother=1\n; about the next section\n\n[next]\nz=2\n");
    doc.setValue("item0", "topic", "t");
    doc.setValue("item0", "demand", "d");
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.serialize(), QByteArray("[item0]\nother=1\ntopic=t\ndemand=d\n"
                                          "; about the next section\n\n[next]\nz=2\n"));
}

// A section with no keys takes the new key right after its header, ahead of the blank line.
TEST(IniDocument, KeyInKeylessSectionGoesRightAfterItsHeader) {
    IniDocument doc("[item0]\n\n; c\n[b]\n");
    doc.setValue("item0", "topic", "t");
    EXPECT_EQ(doc.serialize(), QByteArray("[item0]\ntopic=t\n\n; c\n[b]\n"));
}

// The new section uses the file's line end: "\n" files get "\n" and CRLF files get "\r\n". With
// none to copy, an empty file or one header without a line end, it is "\r\n". A last line without
// a line end gets one before the new section.
TEST(IniDocument, NewSectionGoesToTheEndAndTakesTheFilesLineEnd) {
    struct Case {
        QByteArray before;
        QByteArray after;
    };
    const Case cases[] = {
        {"", "[item0]\r\ntopic=t\r\n"},
        {"[a]\nx=1\n", "[a]\nx=1\n[item0]\ntopic=t\n"},
        {"[a]\r\nx=1\r\n", "[a]\r\nx=1\r\n[item0]\r\ntopic=t\r\n"},
        {"[a]\r\nx=1\r\n; trailing comment",
         "[a]\r\nx=1\r\n; trailing comment\r\n[item0]\r\ntopic=t\r\n"},
        {"[a]", "[a]\r\n[item0]\r\ntopic=t\r\n"},
    };
    for (const Case& c : cases) {
        IniDocument doc(c.before);
        doc.setValue("item0", "topic", "t");
        EXPECT_EQ(doc.serialize(), c.after) << c.before.toStdString();
    }
}

// A last key without a line end gets one added, taken from the file, before the new key. A lone
// header has no line end to copy, so "\r\n" is used.
TEST(IniDocument, KeyAfterLastLineWithoutLineEnd) {
    IniDocument doc("[item0]\ntopic=t");
    doc.setValue("item0", "demand", "5");
    EXPECT_EQ(doc.serialize(), QByteArray("[item0]\ntopic=t\ndemand=5\n"));
    IniDocument header("[item0]");
    header.setValue("item0", "topic", "x");
    EXPECT_EQ(header.serialize(), QByteArray("[item0]\r\ntopic=x\r\n"));
}

// Keys before the first header belong to no section, so "" finds nothing. Repeated names count
// separately, giving 4: a, item0, b, Item0. value reads the first of them.
TEST(IniDocument, CountsEverySectionAndFindsTheFirstOfRepeatedNames) {
    const IniDocument doc(
        "k=preamble\n[a]\n[item0]\ntopic=first\n[b]\nx=1\n[Item0]\ntopic=second\n");
    EXPECT_EQ(doc.sectionCount(), 4);
    EXPECT_EQ(doc.sectionName(0), QByteArray("a"));
    EXPECT_FALSE(doc.sectionHasKeys("a"));
    EXPECT_TRUE(doc.sectionHasKeys("b"));
    EXPECT_EQ(doc.value("item0", "topic"), QByteArray("first"));
    EXPECT_FALSE(doc.value("", "k").has_value());
}

// "[broken" lacks its closing bracket, so it is no header and k=v stays in section a. A header
// with blanks around it and inside its brackets reads as b.
TEST(IniDocument, SectionHeaderNeedsAClosingBracket) {
    const IniDocument doc("[a]\n[broken\nk=v\n  [ b ] \n");
    EXPECT_EQ(doc.sectionCount(), 2);
    EXPECT_EQ(doc.sectionName(1), QByteArray("b"));
    EXPECT_TRUE(doc.sectionHasKeys("a"));
    EXPECT_EQ(doc.value("a", "k"), QByteArray("v"));
}

} // namespace
