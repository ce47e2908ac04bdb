// The import of users' keyword files: each piece on its own, then whole files of every shape the
// keyword tools write (tests/data), then the merge across files.
#include "ExportFixtures.h"
#include "Market.h"
#include "PageReader.h"
#include "ZipWriter.h"
#include "http/MarketHttp.h"
#include "import/ImportDecoding.h"
#include "import/ImportFields.h"
#include "import/ImportFigures.h"
#include "import/ImportHeader.h"
#include "import/ImportMerge.h"
#include "import/ImportTerms.h"
#include "import/TermImport.h"

#include "FixtureFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <random>
#include <sstream>

using namespace market;

namespace {

TermImport ImportFixture(const std::string& name, ImportKind kind = ImportKind::Keywords) {
    return ImportTermFile(ReadFixture(name), name, kind);
}

std::vector<std::string> Fields(const std::string& utf8Line, char16_t separator) {
    const QString text = QString::fromUtf8(utf8Line);
    RecordReader reader(text, QChar(separator));
    ImportRecord record;
    std::vector<std::string> out;
    if (!reader.next(record))
        return {"<none>"};
    if (record.malformed)
        return {"<malformed>"};
    for (QStringView f : record.fields)
        out.push_back(f.toString().toStdString());
    return out;
}

} // namespace

TEST(ImportDecoding, ReadsMarkedUnicodeAndFallsBackToWindows1252) {
    struct Case {
        std::string bytes, text, encoding;
        bool guessed;
    };
    const Case cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9", "UTF-8", false},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9",
         "caf\xC3\xA9", "UTF-8 with BOM", false},
        {std::string("\xFF\xFE"
                     "c\0\xE9\0",
                     6),
         "c\xC3\xA9", "UTF-16 LE", false},
        {std::string("\xFE\xFF\0c\0\xE9", 6), "c\xC3\xA9", "UTF-16 BE", false},
        // 0xE9 alone is no UTF-8; 0x97 and 0x80 are the dash and the euro sign of Windows-1252.
        {"caf\xE9 \x97 \x80", "caf\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC", "Windows-1252", true},
        {"", "", "UTF-8", false},
    };
    for (const Case& c : cases) {
        const DecodedText d = DecodeImportBytes(c.bytes);
        EXPECT_EQ(d.text.toStdString(), c.text) << c.encoding;
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_EQ(d.guessed, c.guessed) << c.encoding;
    }
}

TEST(ImportFields, SplitsQuotedFieldsAsRfc4180) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Fields("a,b,,c", u','), (V{"a", "b", "", "c"}));
    EXPECT_EQ(Fields("\"a,b\",\"say \"\"hi\"\"\",c", u','), (V{"a,b", "say \"hi\"", "c"}));
    EXPECT_EQ(Fields("  \"a;b\" ;2", u';'), (V{"a;b", "2"})); // blanks around a quoted field
    EXPECT_EQ(Fields("a b\t\"c\td\"\t", u'\t'), (V{"a b", "c\td", ""}));
    EXPECT_EQ(Fields("a \"b\" c,1", u','), (V{"a \"b\" c", "1"})); // a quote inside stays
    EXPECT_EQ(Fields("\"a\" b,1", u','), (V{"<malformed>"}));
    EXPECT_EQ(Fields("\"a,1", u','), (V{"<malformed>"}));
    EXPECT_EQ(Fields("", u','), (V{"<none>"}));
}

TEST(ImportFields, CountsLinesAcrossBreaksAndResumesAfterAnOpenQuote) {
    const QString text = QStringLiteral("a,1\r\n\"b\nb\",2\rc,3\n\"open,4\nd,5\n\"e,6\n");
    RecordReader reader(text, u',');
    ImportRecord r;
    std::vector<std::pair<int, std::string>> seen;
    while (reader.next(r))
        seen.emplace_back(r.line,
                          r.malformed ? "<malformed>" : r.fields[0].toString().toStdString());
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "a"}, {2, "b\nb"}, {4, "c"}, {5, "<malformed>"}, {6, "d"}, {7, "<malformed>"}};
    EXPECT_EQ(seen, expected);

    // A quote never closed within a few lines costs its own line only.
    std::string many = "\"x,1\n";
    for (int i = 0; i < 20; ++i) {
        many += 't';
        many += std::to_string(i) + ",\"2\"\n";
    }
    const QString manyText = QString::fromStdString(many);
    RecordReader far(manyText, u',');
    ASSERT_TRUE(far.next(r));
    EXPECT_TRUE(r.malformed);
    ASSERT_TRUE(far.next(r));
    EXPECT_EQ(r.line, 2);
    EXPECT_EQ(r.fields[0].toString(), "t0");
}

TEST(ImportFigures, ReadsTheFormsKeywordToolsWrite) {
    struct Case {
        const char* cell;
        FigureReading::Outcome outcome;
        long long value;
    };
    const auto R = FigureReading::Read, M = FigureReading::Missing, U = FigureReading::Unreadable,
               A = FigureReading::Ambiguous;
    const Case cases[] = {
        {"12100", R, 12100},
        {" 12,100 ", R, 12100},
        {"12 100", R, 12100},
        {"12\u00A0100", R, 12100},
        {"1\u202F234\u202F567", R, 1234567},
        {"0", R, 0},
        {"10K", R, 10000},
        {"10 k", R, 10000},
        {"1.5M", R, 1500000},
        {"1,5M", R, 1500000},
        {"2.4K", R, 2400},
        {"1.2345K", R, 1234}, // rounded down
        {"1,500K", R, 1500000},
        {"1K \u2013 10K", R, 1000},
        {"1K-10K", R, 1000},
        {"10 \u2013 100", R, 10},
        {"100K \u2014 1M", R, 100000},
        {"3000000000", R, 3000000000},
        {"25,270,000,000", R, 25270000000},
        {"9,223,372,036,854,775,807", R, Market::kMaxCount}, // the largest the program reads
        {"9223372036854775808", R, Market::kMaxCount},       // one past it: cut
        {"2.900", A, 0},
        {"1.230.000", R, 1230000},
        {"1.234.567,8", U, 0}, // a fraction
        {"1 234,5M", R, 1234500000},
        {"12'100", R, 12100},
        {"1’234’567", R, 1234567},
        {"0.450", U, 0}, // a group never follows a lone 0
        {"10,000+", R, 10000},
        {"10K+", R, 10000},
        {"1,000 – 10,000", R, 1000},
        {"2B", R, 2000000000},
        {"1.5b", R, 1500000000},
        {"1.000 – 10.000", A, 0},
        {"1,2.3", U, 0},
        {"12,100.300", U, 0},
        {"0,5K", R, 500},
        {"12 100'300", U, 0},
        {"1..2", U, 0},
        {"", M, 0},
        {"  ", M, 0},
        {"\u2014", M, 0},
        {"-", M, 0},
        {"<10", U, 0},
        {"n/a", U, 0},
        {"-5", U, 0},
        {"+5", U, 0},
        {"12.5", U, 0},
        {"12.100", A, 0},
        {"12,10", U, 0},
        {"1,2,3", U, 0},
        {"1234,567", U, 0},
        {"12,100 300", U, 0},
        {"1.5", U, 0},
        {"K", U, 0},
        {"10KM", U, 0},
        {"1K \u2013", U, 0},
        {"5%", U, 0},
        {"99999999999999999999999999M", R, Market::kMaxCount},
    };
    for (const Case& c : cases) {
        const FigureReading f = ReadFigure(QString::fromUtf8(c.cell));
        EXPECT_EQ(f.outcome, c.outcome) << c.cell;
        EXPECT_EQ(f.value, c.value) << c.cell;
        const bool exactlyTheMaximum = std::string(c.cell) == "9,223,372,036,854,775,807";
        EXPECT_EQ(f.capped, c.value == Market::kMaxCount && !exactlyTheMaximum) << c.cell;
    }
}

// A lone "." or "," before three digits reads by the file's decimal mark; what a cell shows of
// that mark is what the file's other figures vote with.
TEST(ImportFigures, ReadsALoneSeparatorByTheFilesDecimalMark) {
    struct Case {
        const char* cell;
        DecimalMark mark;
        FigureReading::Outcome outcome;
        long long value;
    };
    const auto R = FigureReading::Read, U = FigureReading::Unreadable;
    const Case cases[] = {
        {"12,100", DecimalMark::Dot, R, 12100},
        {"12,100", DecimalMark::Comma, U, 0},
        {"2.900", DecimalMark::Comma, R, 2900},
        {"2.900", DecimalMark::Dot, U, 0},
        {"1,500K", DecimalMark::Comma, R, 1500},
        {"1.500K", DecimalMark::Comma, R, 1500000},
        {"1.230.000", DecimalMark::Dot, R, 1230000}, // the figure itself says how
        {"12,5", DecimalMark::Dot, U, 0},
    };
    for (const Case& c : cases) {
        const FigureReading f = ReadFigure(QString::fromUtf8(c.cell), c.mark);
        EXPECT_EQ(f.outcome, c.outcome) << c.cell;
        EXPECT_EQ(f.value, c.value) << c.cell;
        EXPECT_TRUE(f.dependsOnMark || std::string(c.cell) == "1.230.000" ||
                    std::string(c.cell) == "12,5")
            << c.cell;
    }
    const std::pair<const char*, DecimalMark> shown[] = {
        {"1.230.000", DecimalMark::Comma},    {"0,45", DecimalMark::Comma},
        {"1.234,5", DecimalMark::Comma},      {"12,5%", DecimalMark::Comma},
        {"1,230,000", DecimalMark::Dot},      {"8.5", DecimalMark::Dot},
        {"0.66%", DecimalMark::Dot},          {"1,234.5", DecimalMark::Dot},
        {"12,100", DecimalMark::Unknown},     {"2.900", DecimalMark::Unknown},
        {"30.11.2026", DecimalMark::Unknown}, // a date shows nothing
        {"12 100", DecimalMark::Unknown},     {"learn 1.5", DecimalMark::Unknown},
    };
    for (const auto& [cell, mark] : shown)
        EXPECT_EQ(ReadFigure(QString::fromUtf8(cell)).shows, mark) << cell;
}

TEST(ImportFigures, ReadsWorkbookNumberCells) {
    const std::pair<const char*, long long> read[] = {{"2900", 2900},
                                                      {"1.5E+6", 1500000},
                                                      {"12.7", 12},
                                                      {"0", 0},
                                                      {"9223372036854775807", Market::kMaxCount},
                                                      {"1E+30", Market::kMaxCount}};
    for (const auto& [cell, value] : read) {
        const FigureReading f = ReadNumberCell(QString::fromUtf8(cell));
        EXPECT_EQ(f.outcome, FigureReading::Read) << cell;
        EXPECT_EQ(f.value, value) << cell;
    }
    for (const char* cell : {"-3", "abc", "nan", "1,5"})
        EXPECT_EQ(ReadNumberCell(QString::fromUtf8(cell)).outcome, FigureReading::Unreadable)
            << cell;
    EXPECT_EQ(ReadNumberCell(u"").outcome, FigureReading::Missing);
}

TEST(ImportTerms, CleansTermsAsThePageCarriesThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Learn   Guitar ", "learn guitar"},
        {"LEARN GUITAR EN ESPA\xC3\x91OL", "learn guitar en espa\xC3\xB1ol"},
        {"\xC3\x9C"
         "BER\xC2\xA0"
         "guitar\xE2\x80\xAF"
         "fast",
         "\xC3\xBC"
         "ber guitar fast"},
        {"a;b<c>d", "a b c d"},
        {"tab\there\x01now", "tab here now"},
        {"tom & jerry \"live\"", "tom & jerry \"live\""},
        {" ; ", ""},
    };
    for (const auto& [raw, clean] : cases)
        EXPECT_EQ(CleanTerm(QString::fromUtf8(raw)), clean) << raw;
    EXPECT_TRUE(IsTotalLine("grand total"));
    EXPECT_TRUE(IsTotalLine("total"));
    EXPECT_FALSE(IsTotalLine("total guitar"));
}

TEST(ImportHeader, FindsTheHeaderBelowTitleLinesByItsTermColumn) {
    auto layout = FindHeader(u"Keyword Stats 2026\nAll locations, all\n"
                             u" keyword \t Currency\tAVG. MONTHLY SEARCHES\tResults\nx\t1\t2\t3\n",
                             ImportKind::Keywords);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->separator, u'\t');
    EXPECT_EQ(layout->headerLine, 3);
    EXPECT_EQ(layout->termColumn, 0);
    EXPECT_EQ(layout->searchesColumn, 2);
    EXPECT_EQ(layout->pagesColumn, 3);
    EXPECT_EQ(layout->termName, "keyword");
    EXPECT_EQ(layout->searchesName, "AVG. MONTHLY SEARCHES");

    // The separator that splits the header into more fields wins; a --supply file reads no
    // searches column.
    layout = FindHeader(u"Term,x;Query;Volume;Pages\n", ImportKind::Supply);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->separator, u';');
    EXPECT_EQ(layout->termColumn, 1);
    EXPECT_EQ(layout->searchesColumn, -1);
    EXPECT_EQ(layout->pagesColumn, 3);

    // Only the first 30 lines are searched.
    EXPECT_FALSE(
        FindHeader(QStringLiteral("title\n").repeated(30) + QStringLiteral("Keyword,Volume\n"),
                   ImportKind::Keywords));
    EXPECT_TRUE(
        FindHeader(QStringLiteral("title\n").repeated(29) + QStringLiteral("Keyword,Volume\n"),
                   ImportKind::Keywords));
    EXPECT_FALSE(FindHeader(u"phrase,pages\nfoo,1\n", ImportKind::Supply));
    EXPECT_EQ(HeaderlessLayout(u"\n\nfoo\t1\n", ImportKind::Supply).separator, u'\t');
    EXPECT_EQ(HeaderlessLayout(u"a;b,1\n", ImportKind::Supply).separator, u',');
}

// Each shape of export, whole: the report line says what was read, the figures are as the file
// meant them.
struct ExportShape {
    const char* name; // the test's name
    const char* file;
    std::string report;
    std::vector<ImportedFigure> searches;
};

class ExportShapes : public testing::TestWithParam<ExportShape> {};

TEST_P(ExportShapes, ReportAndFiguresAsTheFileMeantThem) {
    const ExportShape& shape = GetParam();
    const TermImport t = ImportFixture(shape.file);
    ASSERT_TRUE(t.ok) << t.report;
    EXPECT_EQ(t.report, shape.report);
    EXPECT_EQ(t.searches, shape.searches);
    EXPECT_TRUE(t.pages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    TermImport, ExportShapes,
    testing::Values(
        ExportShape{"PlannerExportInUtf16WithTitleLinesTabsAndRanges",
                    "planner-utf16.csv",
                    "planner-utf16.csv: UTF-16 LE, tab, term \"Keyword\", searches "
                    "\"Avg. monthly searches\": 6 terms; skipped 2 (no figure: line 9; "
                    "figure does not read: line 10)",
                    {{"learn guitar", 10000},
                     {"learn guitar chords", 1000},
                     {"learn guitar online free", 1000},
                     {"learn guitar fast", 100},
                     {"guitar lessons near me", 10000},
                     {"learn guitar at home", 10}}},
        ExportShape{
            "MalformedQuotingCostsOnlyItsLines",
            "malformed-quoting.csv",
            "malformed-quoting.csv: UTF-8, \",\", term \"term\", searches \"searches\": "
            "3 terms; skipped 2 (malformed quoting: line 3 and 1 more)",
            {{"learn guitar", 500}, {"learn \"guitar\" tabs", 90}, {"learn guitar, fast", 70}}},
        ExportShape{"HeaderlessListKeepsItsOldMeaningAndSkipsWhatDoesNotRead",
                    "unreadable-figure.csv",
                    "unreadable-figure.csv: UTF-8, \",\", no header, term column 1, searches "
                    "column 2: 3 terms; skipped 6 (figure does not read: line 2 and 5 more)",
                    {{"learn guitar", 5400}, {"learn violin", 3000000000}, {"learn bass", 0}}},
        ExportShape{"Windows1252FileIsSaidSo",
                    "windows-1252.csv",
                    "windows-1252.csv: Windows-1252 (not valid UTF-8), \";\", term \"term\", "
                    "searches \"searches\": 1 term; skipped 1 (no figure: line 3)",
                    {{"caf\xC3\xA9 guitar", 1200}}},
        // "2.900" comes before the file shows its decimal comma ("1.230.000", "0,45").
        ExportShape{"GermanSemicolonExportWithDottedThousands",
                    "german-dotted-1252.csv",
                    "german-dotted-1252.csv: Windows-1252 (not valid UTF-8), \";\", term "
                    "\"Suchbegriff\", searches \"Durchschn. Suchanfragen pro Monat\": 4 terms; "
                    "skipped 1 (total line: line 6)",
                    {{"gitarre lernen", 2900},
                     {"gitarre lernen f\xC3\xBCr anf\xC3\xA4nger", 1230000},
                     {"gitarre \xC3\xBC"
                      "ben",
                      880},
                     {"e-gitarre lernen", 12100}}},
        ExportShape{"AdvertisingReportWithNineTitleLinesAndABlank",
                    "advertising-report.csv",
                    "advertising-report.csv: UTF-8, \",\", term \"Keyword\", searches \"Impr.\": "
                    "3 terms; skipped 2 (total line: line 15 and 1 more)",
                    {{"learn guitar", 12100},
                     {"learn guitar online", 880},
                     {"guitar lessons for adults", 1204}}},
        ExportShape{"FooterLinesInEveryLanguageAreNoTerms",
                    "footers.csv",
                    "footers.csv: UTF-8, \",\", term \"Keyword\", searches \"Volume\": 2 terms; "
                    "skipped 9 (total line: line 3 and 8 more)",
                    {{"learn guitar", 100}, {"total guitar", 5}}}),
    [](const testing::TestParamInfo<ExportShape>& info) { return std::string(info.param.name); });

TEST(TermImport, SearchConsoleQueryExport) {
    const TermImport t = ImportFixture("search-console-queries.csv");
    ASSERT_TRUE(t.ok) << t.report;
    EXPECT_EQ(t.report, "search-console-queries.csv: UTF-8, \",\", term \"Top queries\", searches "
                        "\"Impressions\": 6 terms; skipped 1 (no figure: line 7)");
    ASSERT_EQ(t.searches.size(), 6u);
    EXPECT_EQ(t.searches[0], (ImportedFigure{"how to learn guitar", 12100}));
    EXPECT_EQ(t.searches[2], (ImportedFigure{"learn guitar, step by step", 880}));
    EXPECT_EQ(t.searches[3], (ImportedFigure{"learn guitar en espa\xC3\xB1ol", 1204}));
}

TEST(TermImport, SemicolonFileWithBomAndPageCounts) {
    const TermImport t = ImportFixture("semicolon-bom-pages.csv");
    ASSERT_TRUE(t.ok) << t.report;
    EXPECT_EQ(t.report,
              "semicolon-bom-pages.csv: UTF-8 with BOM, \";\", term \"Keyword\", searches \"Search "
              "volume\", pages \"Number of results\": 4 terms; skipped 1 (total line: line 6); "
              "no page count on 1 line (no figure: line 5)");
    const std::vector<ImportedFigure> searches = {{"learn guitar theory", 720},
                                                  {"learn guitar in 30 days", 1300},
                                                  {"learn guitar the \"easy\" way", 90},
                                                  {"learn guitar scales", 2400}};
    const std::vector<ImportedFigure> pages = {{"learn guitar theory", 45600000},
                                               {"learn guitar in 30 days", 2340000},
                                               {"learn guitar the \"easy\" way", 1500000}};
    EXPECT_EQ(t.searches, searches);
    EXPECT_EQ(t.pages, pages);

    // As a --supply file the same export gives its page counts only.
    const TermImport supply = ImportFixture("semicolon-bom-pages.csv", ImportKind::Supply);
    ASSERT_TRUE(supply.ok) << supply.report;
    EXPECT_TRUE(supply.searches.empty());
    EXPECT_EQ(supply.pages, pages);
    EXPECT_NE(supply.report.find("term \"Keyword\", pages \"Number of results\": 3 terms; "
                                 "skipped 2 (no figure: line 5; total line: line 6)"),
              std::string::npos)
        << supply.report;
}

TEST(TermImport, OldTwoColumnListsReadAsBefore) {
    const TermImport t = ImportTermFile("\xEF\xBB\xBFphrase,monthly searches\r\n" // 1 quiet header
                                        "learn guitar,5400\r\n"                   // 2
                                        "\r\n"                                    // 3 blank
                                        "\"learn, then play\",\"1,200\"\n"        // 4
                                        "missing number\n"                        // 5
                                        "learn drums,12,extra\n"                  // 6
                                        ",77\n"                                   // 7
                                        "LEARN  Guitar,99\n"                      // 8 repeat
                                        "  \"say \"\"hi\"\"\" , 7 \n"             // 9
                                        "learn oboe,0",                           // 10
                                        "old.csv", ImportKind::Keywords);
    ASSERT_TRUE(t.ok) << t.report;
    const std::vector<ImportedFigure> expected = {
        {"learn guitar", 5400}, {"learn, then play", 1200}, {"say \"hi\"", 7}, {"learn oboe", 0}};
    EXPECT_EQ(t.searches, expected); // a repeated term keeps its largest figure
    EXPECT_EQ(t.report, "old.csv: UTF-8 with BOM, \",\", no header, term column 1, searches column "
                        "2: 4 terms; skipped 3 (no figure: line 5; more than two fields: line 6; "
                        "no term: line 7)");

    // Only the first line may be the old header.
    EXPECT_NE(ImportTermFile("foo,1\nterm x,searches\n", "f", ImportKind::Supply)
                  .report.find("figure does not read: line 2"),
              std::string::npos);
}

TEST(TermImport, FilesThatGiveNothingAreErrorsNamingTheFile) {
    struct Case {
        std::string bytes;
        ImportKind kind;
        std::string report;
    };
    const Case cases[] = {
        {"", ImportKind::Keywords,
         "e.csv: no usable line (UTF-8, \",\", no header, term column 1, "
         "searches column 2)"},
        {"Keyword,Clicks,CTR\nfoo,1,2\n", ImportKind::Keywords,
         "e.csv: the header on line 1 names the term column \"Keyword\" but no searches or pages "
         "column (searches: " +
             SearchesColumnNames().toStdString() + "; pages: " + PagesColumnNames().toStdString() +
             ")"},
        {"Query,Impressions\nfoo,1\n", ImportKind::Supply,
         "e.csv: the header on line 1 names the term column \"Query\" but no pages column (" +
             PagesColumnNames().toStdString() + ")"},
        {"Term,Volume\nfoo,lots\nbar,\n", ImportKind::Keywords,
         "e.csv: no usable line (UTF-8, \",\", term \"Term\", searches \"Volume\"); skipped 2 "
         "(figure does not read: line 2; no figure: line 3)"},
    };
    for (const Case& c : cases) {
        const TermImport t = ImportTermFile(c.bytes, "e.csv", c.kind);
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.report, c.report);
        EXPECT_TRUE(t.searches.empty() && t.pages.empty());
    }
}

TEST(TermImport, AFigureThatStaysAmbiguousIsSkippedAndCounted) {
    const TermImport t = ImportTermFile("Keyword,Volume\nlearn guitar,2.900\nlearn piano,5\n",
                                        "a.csv", ImportKind::Keywords);
    ASSERT_TRUE(t.ok) << t.report;
    EXPECT_EQ(t.report, "a.csv: UTF-8, \",\", term \"Keyword\", searches \"Volume\": 1 term; "
                        "skipped 1 (figure ambiguous: line 2)");
    // A decimal dot elsewhere in the file settles "12,100"; a decimal comma turns it down.
    EXPECT_EQ(ImportTermFile("Keyword;Volume;CPC\nfoo;12,100;0.45\n", "b.csv", ImportKind::Keywords)
                  .searches,
              (std::vector<ImportedFigure>{{"foo", 12100}}));
    EXPECT_FALSE(
        ImportTermFile("Keyword;Volume;CPC\nfoo;12,100;0,45\n", "c.csv", ImportKind::Keywords).ok);
    EXPECT_EQ(
        ImportTermFile("Keyword,Volume\nfoo,\"10,000+\"\n", "d.csv", ImportKind::Keywords).searches,
        (std::vector<ImportedFigure>{{"foo", 10000}}));
}

// The column names of the tools' English, German, French and Spanish interfaces.
TEST(TermImport, ColumnNamesOfEveryInterface) {
    const char* const termNames[] = {"Keyword",         "Suchbegriff", "Keyword (nach Relevanz)",
                                     "Mot cl\xC3\xA9",
                                     "MOT CLE\xCC\x81", // decomposed, in capitals
                                     "Palabra clave",   "Top queries"};
    const char* const searchesNames[] = {"Monthly Volume",
                                         "Min Volume",
                                         "Impr.",
                                         "Impressions",
                                         "Keyword Volume",
                                         "Suchvolumen",
                                         "Durchschn. Suchanfragen pro Monat",
                                         "Volume de recherche",
                                         "Moy. des recherches mensuelles",
                                         "Volumen de b\xC3\xBAsqueda",
                                         "Promedio de b\xC3\xBAsquedas mensuales"};
    for (const char* term : termNames)
        for (const char* searches : searchesNames) {
            const std::string file =
                std::string(term) + ";Max Volume;" + searches + "\nfoo;900;42\n";
            const TermImport t = ImportTermFile(file, "n.csv", ImportKind::Keywords);
            EXPECT_EQ(t.searches, (std::vector<ImportedFigure>{{"foo", 42}})) << file;
        }
    for (const char* pages : {"Ergebnisse", "R\xC3\xA9sultats", "Resultados", "Number of results"})
        EXPECT_EQ(ImportTermFile(std::string("Keyword,") + pages + "\nfoo,7\n", "p.csv",
                                 ImportKind::Supply)
                      .pages,
                  (std::vector<ImportedFigure>{{"foo", 7}}))
            << pages;
}

TEST(TermImport, TermsWithoutAWordOrTooLongAreSkippedAndCounted) {
    const TermImport t = ImportFixture("punctuation.csv");
    ASSERT_TRUE(t.ok) << t.report;
    EXPECT_EQ(t.report,
              "punctuation.csv: UTF-8, \",\", term \"Keyword\", searches \"Search volume\": "
              "5 terms; skipped 3 (term has no word: line 7 and 1 more; no term: line 9)");
    EXPECT_EQ(t.searches[0], (ImportedFigure{"learn guitar (free)", 300}));

    // A file of such lines alone starts no market.
    const TermImport wordless = ImportTermFile("+,1\n-,2\n", "w.csv", ImportKind::Keywords);
    EXPECT_FALSE(wordless.ok);
    EXPECT_TRUE(wordless.searches.empty());

    const std::string longest(15400, 'x');
    const TermImport tooLong =
        ImportTermFile("Keyword,Volume\n" + longest + ",5\nfoo,6\n", "l.csv", ImportKind::Keywords);
    EXPECT_EQ(tooLong.report, "l.csv: UTF-8, \",\", term \"Keyword\", searches \"Volume\": 1 term; "
                              "skipped 1 (term too long: line 2)");
    EXPECT_TRUE(TermFitsInRequest(std::string(15000, 'x')));
    EXPECT_FALSE(TermFitsInRequest(std::string(15400, 'x')));
    EXPECT_FALSE(TermFitsInRequest(std::string(5200, ' ') + "x")); // blanks go out as "%20"
}

// The first sheet of a workbook, from the two writers most exports pass through: shared and
// inline strings, number cells, cells left out of a row.
TEST(TermImport, WorkbooksFirstSheet) {
    const TermImport written = ImportFixture("keywords-xlsxwriter.xlsx");
    ASSERT_TRUE(written.ok) << written.report;
    EXPECT_EQ(written.report, "keywords-xlsxwriter.xlsx: workbook, sheet \"Keyword Stats\", term "
                              "\"Keyword\", searches \"Avg. monthly searches\": 4 terms; skipped 2 "
                              "(no figure: line 8; total line: line 10)");
    const std::vector<ImportedFigure> expected = {{"learn guitar", 12100},
                                                  {"learn guitar chords", 2900},
                                                  {"learn guitar, fast", 1000},
                                                  {"learn guitar online", 3000000000}};
    EXPECT_EQ(written.searches, expected);

    const TermImport office = ImportFixture("keywords-libreoffice.xlsx");
    ASSERT_TRUE(office.ok) << office.report;
    EXPECT_EQ(office.report,
              "keywords-libreoffice.xlsx: workbook, sheet \"keywords-libreoffice\", "
              "term \"Suchbegriff\", searches \"Suchvolumen\": 3 terms; skipped 2 (no "
              "figure: line 5; total line: line 6)");
    const std::vector<ImportedFigure> german = {
        {"gitarre lernen", 2900},
        {"gitarre lernen f\xC3\xBCr anf\xC3\xA4nger", 1230000}, // a text cell, dotted
        {"gitarre akkorde lernen", 720}};
    EXPECT_EQ(office.searches, german);
}

// A row or a cell numbered beyond what a spreadsheet can hold (row 1048576, column XFD) ends
// the sheet there with a report naming it; the rows before it count, and no row number wraps
// round to be taken for a title line.
TEST(TermImport, WorkbookRowsAndCellsBeyondTheLimitsAreNamed) {
    const auto cell = [](const std::string& reference, const std::string& text) {
        return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    const std::string head = "<worksheet><sheetData><row r=\"1\">" + cell("A1", "Keyword") +
                             cell("B1", "Searches") + "</row><row r=\"2\">" +
                             cell("A2", "learn guitar") + "<c r=\"B2\"><v>100</v></c></row>";
    const std::string tail = "</sheetData></worksheet>";
    const std::string rowWithoutNumber =
        "<row><c t=\"inlineStr\"><is><t>banjo</t></is></c><c><v>5</v></c></row>";
    std::string wideRow = "<row r=\"3\">";
    for (int i = 0; i < 16385; ++i)
        wideRow += "<c><v>1</v></c>";
    wideRow += "</row>";
    struct Case {
        const char* name;
        std::string rows;
        std::vector<ImportedFigure> figures;
        std::string said; // empty: the report ends with the figures
    };
    const std::vector<ImportedFigure> firstOnly = {{"learn guitar", 100}};
    const std::vector<Case> cases = {
        {"the last row a format can number, then one without a number",
         "<row r=\"1048576\">" + cell("A1048576", "ukulele") + "<c r=\"B1048576\"><v>7</v></c>" +
             "</row>" + rowWithoutNumber,
         {{"learn guitar", 100}, {"ukulele", 7}},
         "a row after row 1048576 is beyond the last row a workbook can have (1048576)"},
        {"row 2147483647, then one without a number",
         "<row r=\"2147483647\"><c><v>1</v></c></row>" + rowWithoutNumber, firstOnly,
         "row 2147483647 is beyond the last row a workbook can have (1048576)"},
        {"a row number past 64 bits", "<row r=\"99999999999999999999999\"></row>", firstOnly,
         "row 99999999999999999999999 is beyond the last row a workbook can have (1048576)"},
        {"a cell past the last column", "<row r=\"3\">" + cell("XFE3", "x") + "</row>", firstOnly,
         "cell XFE3 is beyond the last column a workbook can have (XFD)"},
        {"a cell past the last row", "<row r=\"3\">" + cell("A1048577", "x") + "</row>", firstOnly,
         "cell A1048577 is beyond the last row a workbook can have (1048576)"},
        {"a row of more cells than columns", wideRow, firstOnly,
         "cell XFE3 is beyond the last column a workbook can have (XFD)"},
        {"the last column itself",
         "<row r=\"3\">" + cell("A3", "banjo") + "<c r=\"B3\"><v>5</v></c>" + cell("XFD3", "far") +
             "</row>",
         {{"learn guitar", 100}, {"banjo", 5}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TermImport t = ImportTermFile(ziptest::WorkbookOf(head + c.rows + tail, ""),
                                            "edge.xlsx", ImportKind::Keywords);
        EXPECT_TRUE(t.ok) << t.report;
        EXPECT_EQ(t.searches, c.figures);
        if (c.said.empty())
            EXPECT_EQ(t.report.find("beyond"), std::string::npos) << t.report;
        else
            EXPECT_EQ(t.report.substr(t.report.rfind("; ") + 2), c.said) << t.report;
    }
}

TEST(TermImport, SearchConsoleZipGivesItsQueries) {
    const TermImport t = ImportFixture("search-console.zip");
    ASSERT_TRUE(t.ok) << t.report;
    EXPECT_EQ(t.report, "search-console.zip: Queries.csv: UTF-8, \",\", term \"Top queries\", "
                        "searches \"Impressions\": 2 terms; skipped 1 (no figure: line 4)");
    EXPECT_EQ(t.searches, (std::vector<ImportedFigure>{{"how to learn guitar", 12100},
                                                       {"learn guitar (free)", 950}}));
}

TEST(TermImport, ArchivesAndBinaryFilesWithoutAListAreRefusedByName) {
    const TermImport photos = ImportFixture("photos.zip");
    EXPECT_FALSE(photos.ok);
    EXPECT_EQ(photos.report.rfind("photos.zip: a zip archive without a keyword list: none of its "
                                  "files (readme.txt, beach.png) has a header that names a term "
                                  "column (\"Keyword\", ",
                                  0),
              0u)
        << photos.report;

    std::string damaged = ReadFixture("keywords-xlsxwriter.xlsx");
    damaged.resize(damaged.size() / 2);
    const TermImport cut = ImportTermFile(damaged, "cut.xlsx", ImportKind::Keywords);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.report.rfind("cut.xlsx: a damaged zip archive: ", 0), 0u) << cut.report;

    const TermImport binary = ImportFixture("binary.bin");
    EXPECT_FALSE(binary.ok);
    EXPECT_EQ(binary.report,
              "binary.bin: binary data, not a keyword list (NUL or control characters make 12% of "
              "its text)");
    const TermImport xls =
        ImportTermFile(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "...", "old.xls",
                       ImportKind::Keywords);
    EXPECT_EQ(xls.report,
              "old.xls: an Excel 97-2003 workbook (.xls) or other old Office file: save "
              "it as .xlsx or CSV, not a keyword list");
}

TEST(TermImport, HeaderlessFileThatIsNoListIsRefusedShowingWhatLooksLikeAHeader) {
    const TermImport t =
        ImportTermFile("Suchwort;Monat;Anzahl\ngitarre lernen;November;2900\ngitarre \xC3\xBC"
                       "ben;November;880\n",
                       "n.csv", ImportKind::Keywords);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.report,
              "n.csv: no header in the first 30 lines names a term column (" +
                  TermColumnNames().toStdString() +
                  "); line 1 looks like a header: \"Suchwort\", \"Monat\", \"Anzahl\"; as "
                  "a list of term,searches lines (UTF-8, \",\") it gives no term; skipped 3 "
                  "(no figure: line 1 and 2 more)");

    // Nearly every line skipped: refused though a few read.
    std::string prose = "learn guitar,10\n";
    for (int i = 0; i < 20; ++i)
        prose += "We looked at " + std::to_string(i) + " tools, three of them, twice.\n";
    const TermImport mostly = ImportTermFile(prose, "p.txt", ImportKind::Keywords);
    EXPECT_FALSE(mostly.ok);
    EXPECT_NE(mostly.report.find("it gives 1 term from 21 lines; skipped 20"), std::string::npos)
        << mostly.report;
}

// Whatever the bytes, the import returns figures in range and a one-line report that names the
// file: mutated fixtures and random bytes, a bounded number of them.
TEST(TermImport, AnyBytesGiveFiguresInRangeAndAReport) {
    std::mt19937 random(13);
    const std::string seeds[] = {ReadFixture("planner-utf16.csv"),
                                 ReadFixture("semicolon-bom-pages.csv"),
                                 ReadFixture("malformed-quoting.csv"), std::string()};
    const char alphabet[] = "\",;\t\r\n 0123456789KM-.\xE2\x80\x93\xEF\xBB\xBF\xFF\xFE\x00a<>";
    for (int round = 0; round < 400; ++round) {
        std::string bytes = seeds[round % 4];
        const int edits = 1 + static_cast<int>(random() % 12);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = bytes.empty() ? 0 : random() % (bytes.size() + 1);
            const char c = alphabet[random() % (sizeof alphabet - 1)];
            switch (random() % 3) {
            case 0:
                bytes.insert(at, 1, c);
                break;
            case 1:
                if (at < bytes.size())
                    bytes.erase(at, 1 + random() % 8);
                break;
            default:
                if (at < bytes.size())
                    bytes[at] = c;
            }
        }
        const ImportKind kind = round % 2 ? ImportKind::Keywords : ImportKind::Supply;
        const TermImport t = ImportTermFile(bytes, "fuzz.csv", kind);
        ASSERT_EQ(t.report.rfind("fuzz.csv: ", 0), 0u) << t.report;
        ASSERT_EQ(t.report.find('\n'), std::string::npos) << t.report;
        EXPECT_EQ(t.ok, !t.searches.empty() || !t.pages.empty()) << t.report;
        for (const auto* list : {&t.searches, &t.pages})
            for (const ImportedFigure& f : *list) {
                ASSERT_GE(f.value, 0);
                ASSERT_LE(f.value, Market::kMaxCount);
                ASSERT_FALSE(f.term.empty());
                ASSERT_EQ(f.term.find_first_of(";<>\r\n"), std::string::npos) << f.term;
            }
    }
}

// The three kinds of export together: every term keeps its largest figure across the files, the
// suggestion page lists them most searched first, and a non-ASCII term reads back from the page
// as the UTF-8 bytes the market holds.
TEST(ImportedLists, MergeFilesIntoTheMarketAndReadBackFromThePages) {
    ImportedLists lists;
    for (const char* name :
         {"planner-utf16.csv", "search-console-queries.csv", "semicolon-bom-pages.csv"}) {
        TermImport t = ImportFixture(name);
        ASSERT_TRUE(t.ok) << t.report;
        lists.add(std::move(t));
    }
    Market market;
    lists.moveInto(market);
    const auto rows = pagereader::SuggestionRows(
        SuggestionPage("learn guitar", market.suggestions("learn guitar"), "December 2026"));
    EXPECT_EQ(rows, exportfixtures::LearnGuitarRows());
    EXPECT_EQ(pagereader::SupplyText(
                  SearchPage("learn guitar theory", market.pages("learn guitar theory"))),
              "45600000");
    // The program sends back the topic it read; the market finds it again.
    EXPECT_EQ(market.suggestions("learn guitar en espa\xC3\xB1ol").size(), 1u);
}

TEST(ImportedLists, DecomposedAccentsMergeWithComposedOnes) {
    ImportedLists lists;
    for (const char* name : {"search-console-queries.csv", "decomposed-accents.csv"})
        lists.add(ImportFixture(name));
    const std::vector<Suggestion> keywords = lists.keywords();
    const auto spanish = std::count_if(keywords.begin(), keywords.end(), [](const Suggestion& s) {
        return s.term.find("espa") != std::string::npos;
    });
    EXPECT_EQ(spanish, 1);
    Market market;
    lists.moveInto(market);
    const auto rows = market.suggestions("espa\xC3\xB1ol");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Suggestion{"learn guitar en espa\xC3\xB1ol", 5000}));
}

// A FIFO or a device is refused at once: opening it must not wait for a writer.
TEST(LoadImportFiles, RefusesFifosAndOtherNonRegularFilesWithoutBlocking) {
    char folder[] = "/tmp/corvendi-fifo-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/keywords.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        auto load = std::async(std::launch::async, [&path] {
            Market market;
            std::string report, error;
            const bool ok = LoadImportFiles({{path, ImportKind::Keywords}}, market, report, error);
            return std::make_pair(ok, error);
        });
        if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); // let it go
            ::close(writer);
            FAIL() << path << ": the load waits on the open";
        }
        const auto [ok, error] = load.get();
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, path + (path == fifo ? ": is a named pipe (FIFO), not a file; save the "
                                                "list to a file first"
                                              : ": is a device, not a file"));
    }
    ::unlink(fifo.c_str());
    ::rmdir(folder);
}

TEST(ImportedLists, PageCountsAloneLeaveTheSyntheticSuggestions) {
    ImportedLists lists;
    lists.add(
        ImportTermFile("Keyword,Results\nlearn guitar,1234\n", "p.csv", ImportKind::Keywords));
    Market market;
    lists.moveInto(market);
    EXPECT_FALSE(market.usesKeywordList());
    EXPECT_EQ(market.pages("learn guitar"), 1234);
    EXPECT_EQ(market.suggestions("learn"), Market::SyntheticSuggestions("learn"));
}
