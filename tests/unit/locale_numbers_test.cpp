// Every number the program writes or reads through the C library stays the same under a
// comma-decimal locale: the workbook's cells, widths and margins, the CSV file, the rated
// Profitability, the results file and the sort. Run as the program runs, with the C library's
// locale and Qt's taken from de_DE.UTF-8. A results file saved under one locale and opened
// under the other sorts, plots and exports as the same rows made there.

#include "chart/OpportunityPoints.h"
#include "research/SuggestionWalk.h"
#include "results/CNumericLocale.h"
#include "results/CsvExport.h"
#include "results/ResultsFile.h"
#include "results/ResultsTable.h"
#include "results/SignalColumns.h"
#include "results/TableExport.h"
#include "support/ResultRows.h"
#include "support/SignalMonths.h"
#include "support/TestFiles.h"
#include "support/ZipEntries.h"
#include "text/NumberReading.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

namespace {

// Locale name that the fixture and the cross-locale cases pass to setlocale. SetUp fails with a
// message naming the script that generates it when the machine lacks it.
constexpr const char* kCommaLocale = "de_DE.UTF-8";

// Formats through the C library's "%.2f", so its decimal mark follows the calling thread's
// LC_NUMERIC. The tests expect "3210,75" to prove the comma locale is in effect, and "3210.75"
// while a CNumericLocale is alive. 32 bytes hold every value printed here.
std::string printed(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Puts the C library and Qt in one locale for a test and back afterwards, as the program gets
// them from the environment at start.
class Locale {
public:
    // Records the current C locale and Qt's default before switching both. A failing setlocale
    // leaves the C locale as it was and only clears set_, while Qt's default is switched either
    // way.
    Locale(const char* cLocale, const QLocale& qtLocale) {
        // Passing nullptr queries without changing anything. The returned text lives in library
        // storage that the next setlocale call may overwrite, so it is copied into a std::string
        // before the switch.
        previous_ = std::setlocale(LC_ALL, nullptr);
        previousQt_ = QLocale();
        set_ = std::setlocale(LC_ALL, cLocale) != nullptr;
        QLocale::setDefault(qtLocale);
    }
    // Restoring in the destructor ties the switch to a scope. The blocks in
    // WorkbookIsTheSameAsUnderTheCLocale and ResultsFileKeepsTheTextsAndSortReadsThem change
    // locale only for their bodies, and the fixture's comma locale comes back after them.
    ~Locale() {
        std::setlocale(LC_ALL, previous_.c_str());
        QLocale::setDefault(previousQt_);
    }
    // The constructor cannot fail, so each user asserts on this before relying on the locale.
    bool set() const { return set_; }

private:
    std::string previous_;
    QLocale previousQt_;
    bool set_ = false;
};

// Each TEST_F on this fixture runs with both the C library and Qt in the comma locale, and gets a
// fresh temporary directory for its files.
class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(locale_.set()) << kCommaLocale
                                   << " is not generated on this machine: scripts/test.sh "
                                      "generates it (ensure_test_locales in scripts/common.sh)";
        // The fault the tests guard against is there to be made: printf writes a comma.
        ASSERT_EQ(printed(3210.75), "3210,75");
        // Qt's default is German here, so the separator the program reads from it must be ','. The
        // checks above show printf also writes a comma, which is the mismatch these tests exist to
        // catch.
        ASSERT_EQ(RegionalDecimalSeparator(), ',');
    }

    // Declared before locale_, so it is built first and destroyed last, after the locales are
    // restored.
    QTemporaryDir dir_;

private:
    // A default member initializer, so the locale switch happens when the fixture is constructed,
    // before SetUp checks it.
    Locale locale_{kCommaLocale, QLocale(QLocale::German, QLocale::Germany)};
};

// Profitability texts are written with the comma mark as this locale rates them. "gardening" has
// an unknown Supply and "half built" has only a Demand, so the workbook test expects no C4, C5 or
// D5 number cell.
const std::vector<ResultRow> kRows = {
    makeRow("learn guitar", {"1200", "35000", "41,14"}),
    makeRow("learn piano chords for beginners who never played a note before in their lives",
            {"90000", "12", "675000000,00"}),
    makeRow("gardening", {"7", "?", "3210,75"}),
    makeRow("half built", {"5"}),
};

// xsd:double, the type of every number in a workbook's XML.
bool IsXsdDouble(const QString& text) {
    // Allows only a full stop as the decimal mark, plus an optional exponent, INF or NaN. "41.14"
    // matches and "41,14" does not. The pattern is static so it is compiled once.
    static const QRegularExpression form(
        QStringLiteral("^(?:[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?|"
                       "[+-]?INF|NaN)$"));
    return form.match(text).hasMatch();
}

// The attributes of a sheet's XML that hold numbers.
bool IsNumericAttribute(QStringView element, QStringView attribute) {
    // The six page margins, which WorkbookNumbersAreXsdDoublesEqualToTheTable counts among its ten
    // or more numeric attributes.
    static const QStringList pageMargins = {"left", "right", "top", "bottom", "header", "footer"};
    if (element == QLatin1String("pageMargins"))
        return pageMargins.contains(attribute.toString());
    if (element == QLatin1String("col"))
        return attribute == QLatin1String("width");
    if (element == QLatin1String("sheetFormatPr"))
        return attribute == QLatin1String("defaultRowHeight") ||
               attribute == QLatin1String("baseColWidth");
    if (element == QLatin1String("row"))
        return attribute == QLatin1String("ht");
    if (element == QLatin1String("sz"))
        return attribute == QLatin1String("val");
    return false;
}

// Everything ReadNumbers collects from one sheet.
struct SheetNumbers {
    std::map<QString, QString> values; // cell reference -> <v> of a numeric cell
    QStringList malformed;             // every number that is no xsd:double, with its place
    // Counts numeric attributes found, whether well formed or not. This lets a test insist the
    // check saw something, rather than passing on a sheet with no attributes.
    int attributesSeen = 0;
};

// Walks the start elements once. Numeric attributes are checked on every element. A `c` element
// sets the current cell reference and whether it is a number cell, and a following `v` records
// that cell's text.
SheetNumbers ReadNumbers(const QByteArray& xml) {
    SheetNumbers out;
    QXmlStreamReader reader(xml);
    QString cell;
    bool numericCell = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        for (const QXmlStreamAttribute& a : reader.attributes()) {
            if (!IsNumericAttribute(name, a.name()))
                continue;
            ++out.attributesSeen;
            if (!IsXsdDouble(a.value().toString()))
                out.malformed << name.toString() + "/@" + a.name().toString() + "=" +
                                     a.value().toString();
        }
        if (name == QLatin1String("c")) {
            cell = reader.attributes().value(QLatin1String("r")).toString();
            // In SpreadsheetML a cell without a `t` attribute holds a number. Typed cells, such as
            // strings, are left out of values.
            numericCell = reader.attributes().value(QLatin1String("t")).isEmpty();
        } else if (name == QLatin1String("v") && numericCell) {
            // readElementText consumes the element up to its end tag, so the loop resumes after
            // the `v`.
            const QString v = reader.readElementText();
            out.values[cell] = v;
            if (!IsXsdDouble(v))
                out.malformed << cell + "=" + v;
        }
    }
    // A parse error lands in malformed, so a broken sheet fails the same EXPECT as a comma number.
    if (reader.hasError())
        out.malformed << QStringLiteral("XML error: ") + reader.errorString();
    return out;
}

// A missing entry gives an empty array, which callers assert against or compare.
QByteArray ExportedSheet(const QString& name) {
    return ZipEntry(name, "xl/worksheets/sheet1.xml").value_or(QByteArray());
}

} // namespace

TEST_F(CommaDecimalLocale, WorkbookNumbersAreXsdDoublesEqualToTheTable) {
    const QString name = dir_.filePath("table.xlsx");
    // The CSV separator argument does not affect the workbook, whose numbers must carry a full
    // stop whatever it is.
    const ExportResult result =
        ExportTable(kRows, {name, ExportFormat::Xlsx}, RegionalDecimalSeparator());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const QByteArray sheet = ExportedSheet(name);
    ASSERT_FALSE(sheet.isEmpty()) << "no sheet in the workbook";

    const SheetNumbers numbers = ReadNumbers(sheet);
    EXPECT_TRUE(numbers.malformed.isEmpty()) << numbers.malformed.join(", ").toStdString();
    // Four column widths and six page margins.
    EXPECT_GE(numbers.attributesSeen, 10); // four widths and six margins at least
    // Row 1 holds the headers, so kRows[0] lands in row 2, with Demand in B, Supply in C and
    // Profitability in D. The text "41,14" must come out as 41.14. C4 ("?") and C5/D5 (not yet
    // there) have no number cell.
    const std::map<QString, double> expected = {
        {"B2", 1200},        {"C2", 35000}, {"D2", 41.14},   {"B3", 90000}, {"C3", 12},
        {"D3", 675000000.0}, {"B4", 7},     {"D4", 3210.75}, {"B5", 5},
    };
    ASSERT_EQ(numbers.values.size(), expected.size());
    for (const auto& [ref, value] : expected) {
        ASSERT_TRUE(numbers.values.count(ref)) << ref.toStdString();
        bool ok = false;
        EXPECT_EQ(numbers.values.at(ref).toDouble(&ok), value) << ref.toStdString();
        EXPECT_TRUE(ok) << ref.toStdString();
    }

    // Every other part of the workbook holds no number with a decimal comma either.
    const QByteArray names = ZipEntryNames(name).value_or(QByteArray());
    ASSERT_TRUE(names.contains("xl/styles.xml"));
    // Matches digits, comma, digits forming a whole attribute value or element text, such as
    // "\"1,5\"" or ">41,14<".
    static const QRegularExpression commaNumber(QStringLiteral("[\">][-+]?[0-9]+,[0-9]+[\"<]"));
    // ZipEntryNames returns the entry names one per line. Only XML and relationship parts are
    // searched.
    for (const QByteArray& part : names.split('\n')) {
        if (!part.endsWith(".xml") && !part.endsWith(".rels"))
            continue;
        const QString text = QString::fromUtf8(ZipEntry(name, part).value_or(QByteArray()));
        EXPECT_FALSE(commaNumber.match(text).hasMatch()) << part.constData();
    }
}

TEST_F(CommaDecimalLocale, WorkbookIsTheSameAsUnderTheCLocale) {
    const QString comma = dir_.filePath("comma.xlsx");
    // Both exports pass ',' so that only the process locale differs between them.
    ASSERT_TRUE(ExportTable(kRows, {comma, ExportFormat::Xlsx}, ',').ok);
    const QString plain = dir_.filePath("plain.xlsx");
    {
        // The C locale holds only for this block. The fixture's comma locale returns before the
        // comparisons.
        const Locale c("C", QLocale::c());
        ASSERT_TRUE(ExportTable(kRows, {plain, ExportFormat::Xlsx}, ',').ok);
    }
    // Byte-for-byte equality, so nothing in the sheet or styles depends on the locale the export
    // ran under.
    EXPECT_EQ(ExportedSheet(comma), ExportedSheet(plain));
    EXPECT_EQ(ZipEntry(comma, "xl/styles.xml"), ZipEntry(plain, "xl/styles.xml"));
}

TEST_F(CommaDecimalLocale, TheWritingThreadAloneTakesTheCNumericLocale) {
    {
        // While this object lives, the setup's printf now writes a full stop.
        const CNumericLocale numbers;
        ASSERT_TRUE(numbers.active());
        EXPECT_EQ(printed(3210.75), "3210.75");
        // The rest of the locale stays: texts are still read as UTF-8.
        EXPECT_GT(MB_CUR_MAX, 1u);
        std::string elsewhere;
        // join() completes before the check. The other thread still prints a comma, so the switch
        // is per thread.
        std::thread([&elsewhere] { elsewhere = printed(3210.75); }).join();
        EXPECT_EQ(elsewhere, "3210,75");
    }
    // Once the object is gone, this thread prints a comma again.
    EXPECT_EQ(printed(3210.75), "3210,75");
}

TEST_F(CommaDecimalLocale, CsvSeparatesFieldsWithSemicolonsAndKeepsTheBom) {
    const QString name = dir_.filePath("table.csv");
    ASSERT_TRUE(ExportTable(kRows, {name, ExportFormat::Csv}, RegionalDecimalSeparator()).ok);
    const QByteArray bytes = readAll(name);
    // With ',' as the regional decimal mark, fields are separated by ';' and the Profitability
    // keeps its comma. Lines end in CRLF.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFTopic;Demand;Supply;Profitability\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nlearn guitar;1200;35000;41,14\r\n")) << bytes.constData();
    // "half built" has only a Demand, so Supply and Profitability are written as empty fields.
    EXPECT_TRUE(bytes.endsWith("\r\nhalf built;5;;\r\n"));
}

TEST(PointDecimalLocale, CsvSeparatesFieldsWithCommas) {
    // Qt's United States locale gives '.', so the comma becomes the field separator.
    const Locale c("C", QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(c.set());
    ASSERT_EQ(RegionalDecimalSeparator(), '.');
    QTemporaryDir dir;
    const QString name = dir.filePath("table.csv");
    ASSERT_TRUE(ExportTable({makeRow("learn guitar", {"1200", "35000", "41.14"})},
                            {name, ExportFormat::Csv}, RegionalDecimalSeparator())
                    .ok);
    EXPECT_EQ(readAll(name), QByteArray("\xEF\xBB\xBFTopic,Demand,Supply,Profitability\r\n"
                                        "learn guitar,1200,35000,41.14\r\n"));
}

// The rating follows Qt's regional separator alone, whatever the C library's locale says.
TEST(RatedProfitability, FollowsTheRegionalSeparatorAlone) {
    // Pairs a C library locale with a Qt locale. The rows cross them, so only the Qt column can
    // explain the expected mark.
    struct Case {
        const char* cLocale;
        QLocale qtLocale;
        QByteArray rated;
    };
    const Case cases[] = {
        {kCommaLocale, QLocale(QLocale::German, QLocale::Germany), "41,14"},
        {kCommaLocale, QLocale(QLocale::English, QLocale::UnitedStates), "41.14"},
        {"C", QLocale(QLocale::German, QLocale::Germany), "41,14"},
        {"C", QLocale::c(), "41.14"},
    };
    for (const Case& c : cases) {
        const Locale locale(c.cLocale, c.qtLocale);
        ASSERT_TRUE(locale.set()) << c.cLocale;
        EXPECT_EQ(RateProfitability("1200", "35000"), c.rated)
            << c.cLocale << " / " << c.qtLocale.name().toStdString();
        // 90000²/12 = 675000000 and 1200²/35000 ≈ 41.14, and the expected texts carry these values
        // in two places.
        EXPECT_EQ(RateProfitability("90000", "12"),
                  c.rated.contains(',') ? "675000000,00" : "675000000.00");
    }
}

TEST_F(CommaDecimalLocale, ResultsFileKeepsTheTextsAndSortReadsThem) {
    ResultsTable table;
    table.replaceRows(kRows);
    const QString comma = dir_.filePath("comma.cvd");
    ASSERT_EQ(SaveResults(table, comma), QString());
    const QByteArray text = readAll(comma);
    // Each row is written in its own bracketed section; kRows has four rows, and "[item2]" is one
    // of the section names.
    EXPECT_TRUE(text.contains("[item2]")) << text.constData();
    // "gardening"'s Profitability is stored as the text it had, comma included.
    EXPECT_TRUE(text.contains("profit=3210,75")) << text.constData();
    {
        const Locale c("C", QLocale::c());
        const QString plain = dir_.filePath("plain.cvd");
        ASSERT_EQ(SaveResults(table, plain), QString());
        // Saving under the C locale gives the same bytes, so the file holds texts rather than
        // numbers formatted through printf.
        EXPECT_EQ(readAll(plain), text);
    }

    ResultsTable loaded;
    ASSERT_EQ(LoadResults(loaded, comma), QString());
    ASSERT_EQ(loaded.count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loaded.rowAt(i).topic, kRows[static_cast<std::size_t>(i)].topic);
    // values[2] is the Profitability column, read back unchanged.
    EXPECT_EQ(loaded.rowAt(2).values.at(2), QByteArray("3210,75"));

    // Removing the one row without a Profitability leaves the order of the other three fully
    // determined.
    loaded.deleteRow(3); // a row without a Profitability sorts anywhere
    // Column 3 is Profitability, the column after Topic, Demand and Supply. Sorted as text, the
    // order would be "675…", "41,14", "3210,75". The expected 675000000 > 3210.75 > 41.14 shows
    // the texts are compared as numbers, highest first.
    loaded.sortByColumn(3);
    EXPECT_EQ(loaded.rowAt(0).values.at(2), QByteArray("675000000,00"));
    EXPECT_EQ(loaded.rowAt(1).values.at(2), QByteArray("3210,75"));
    EXPECT_EQ(loaded.rowAt(2).values.at(2), QByteArray("41,14"));
}

namespace {

// One side of a crossing: a label for the trace, plus the C and Qt locales to switch to.
struct LocaleSide {
    const char* name;
    const char* cLocale;
    QLocale qtLocale;
};

const LocaleSide kGerman{"de_DE", kCommaLocale, QLocale(QLocale::German, QLocale::Germany)};
const LocaleSide kPlain{"C", "C", QLocale::c()};

// Rows as a research run rates them where it runs: the rating writes the regional separator.
std::vector<ResultRow> RatedRows() {
    // "gardening" has an unknown Supply, which keeps it off the map while it still appears in the
    // sort and the exports.
    const char* const figures[][3] = {
        {"learn guitar", "1200", "35000"}, {"piano chords", "90000", "12"},
        {"gardening", "7", "?"},           {"chess openings", "500", "40"},
        {"yoga at home", "30", "100"},     {"knitting", "800", "1000"},
    };
    std::vector<ResultRow> rows;
    for (const auto& [topic, demand, supply] : figures)
        rows.push_back(makeRow(topic, {demand, supply, RateProfitability(demand, supply)}));
    return rows;
}

// What the window makes of a table: the order of a Profitability sort, the map's ratings and
// both exports.
struct TableReading {
    QByteArrayList sortedTopics;
    QStringList mapRatings; // "not rated" for a point without one
    QByteArray csv;
    QByteArray sheet;
};

// Goes through everything the window does with a table. A failed workbook export leaves sheet
// empty, which the caller checks.
TableReading ReadTable(const std::vector<ResultRow>& rows, const QString& workbook) {
    TableReading reading;
    ResultsTable table;
    table.replaceRows(rows);
    table.sortByColumn(3);
    for (const ResultRow& row : table.rows())
        reading.sortedTopics.append(row.topic);
    for (const OpportunityPoint& point : PointsOfRows(rows).points)
        reading.mapRatings.append(point.isRated() ? QString::number(point.profitability, 'f', 2)
                                                  : QStringLiteral("not rated"));
    reading.csv = CsvExportBytes(rows, RegionalDecimalSeparator());
    if (ExportTable(rows, {workbook, ExportFormat::Xlsx}, RegionalDecimalSeparator()).ok)
        reading.sheet = ExportedSheet(workbook);
    return reading;
}

} // namespace

TEST(FilesAcrossLocales, ReadAsTheSameRowsMadeWhereTheyAreOpened) {
    // Both directions: saved under German and opened under C, then the reverse.
    const std::pair<LocaleSide, LocaleSide> crossings[] = {{kGerman, kPlain}, {kPlain, kGerman}};
    for (const auto& [saved, opened] : crossings) {
        SCOPED_TRACE(std::string("saved under ") + saved.name + ", opened under " + opened.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("results.cvd");
        {
            const Locale writer(saved.cLocale, saved.qtLocale);
            ASSERT_TRUE(writer.set()) << saved.cLocale;
            ResultsTable table;
            table.replaceRows(RatedRows());
            ASSERT_EQ(SaveResults(table, file), QString());
        }
        // The file keeps the mark of the locale it was saved in.
        const char savedMark = saved.qtLocale.decimalPoint() == QLatin1String(",") ? ',' : '.';
        ASSERT_TRUE(readAll(file).contains(QByteArray("profit=41") + savedMark + "14"));

        const Locale reader(opened.cLocale, opened.qtLocale);
        ASSERT_TRUE(reader.set()) << opened.cLocale;
        ResultsTable loaded;
        ASSERT_EQ(LoadResults(loaded, file), QString());
        // The rows loaded from the file are compared with rows rated afresh under the opening
        // locale.
        const TableReading fromFile = ReadTable(loaded.rows(), dir.filePath("opened.xlsx"));
        const TableReading madeHere = ReadTable(RatedRows(), dir.filePath("made.xlsx"));

        EXPECT_EQ(fromFile.sortedTopics, madeHere.sortedTopics);
        // "piano chords" rates 675000000, the highest, so it leads the sort from either side.
        EXPECT_EQ(fromFile.sortedTopics.first(), QByteArray("piano chords"));
        EXPECT_EQ(fromFile.mapRatings, madeHere.mapRatings);
        // QString::number always writes a full stop, so the map's first point, learn guitar, reads
        // "41.14" under either locale.
        EXPECT_EQ(fromFile.mapRatings.first(), QStringLiteral("41.14"));
        // Equal bytes mean the mark the file was saved with leaves no trace in the export made
        // under the opening locale.
        EXPECT_EQ(fromFile.csv, madeHere.csv);
        EXPECT_FALSE(fromFile.sheet.isEmpty());
        EXPECT_EQ(fromFile.sheet, madeHere.sheet);
    }
}

// The signal columns under both locales: whole figures stay plain digits, fields follow the
// locale's separator, and the workbook's cells are numbers whatever the locale.
namespace {

TermSignalsData LocaleSignals() {
    TermSignalsData data;
    data.term = QStringLiteral("learn guitar");
    // The generator gives 1500 times its argument. The twelve month cells run from 1500 to 18000,
    // as the expected CSV lines show.
    data.months.value = MonthsOfYear(2025, 1, [](int month) { return 1500LL * month; });
    data.trend.value = TrendReading{-12, QStringLiteral("-12 %")};
    TopTen top;
    top.weakSpots = 4;
    top.present = 10;
    data.topTen.value = top;
    data.difficulty.value = 37;
    return data;
}

void ExpectSignalExports(const QString& folder, const QByteArray& csvLine) {
    const std::vector<ResultRow> rows = {makeRow("learn guitar", {"1200", "35000", "41.14"})};
    const TermSignalsData held = LocaleSignals();
    // The lookup returns the held signals only for their own term, and nullptr for any other.
    const SignalColumns columns(
        rows, [&held](const QString& term) { return term == held.term ? &held : nullptr; },
        QDate(2026, 2, 1));
    const QString csv = folder + QStringLiteral("/signals.csv");
    ASSERT_TRUE(
        ExportTable(rows, {csv, ExportFormat::Csv}, RegionalDecimalSeparator(), &columns).ok);
    // The second line is the data row. Splitting on '\n' leaves its '\r', which is why the
    // expected lines end in one.
    EXPECT_EQ(readAll(csv).split('\n').value(1), csvLine);

    const QString book = folder + QStringLiteral("/signals.xlsx");
    ASSERT_TRUE(
        ExportTable(rows, {book, ExportFormat::Xlsx}, RegionalDecimalSeparator(), &columns).ok);
    const SheetNumbers numbers = ReadNumbers(ExportedSheet(book));
    EXPECT_TRUE(numbers.malformed.isEmpty()) << numbers.malformed.join(", ").toStdString();
    // After the four table columns, the trend sits in E, the weak spots in G and the difficulty in
    // J. The months fill K through V, so K2 is 1500 and V2 is 18000.
    const std::map<QString, double> expected = {
        {"E2", -12}, {"G2", 4}, {"J2", 37}, {"K2", 1500}, {"V2", 18000}};
    for (const auto& [ref, value] : expected) {
        ASSERT_TRUE(numbers.values.count(ref)) << ref.toStdString();
        EXPECT_EQ(numbers.values.at(ref).toDouble(), value) << ref.toStdString();
    }
}

} // namespace

TEST_F(CommaDecimalLocale, SignalColumnsAreNumbersInBothFormats) {
    ExpectSignalExports(dir_.path(),
                        "learn guitar;1200;35000;41,14;-12;;4;;;37;1500;3000;4500;6000;"
                        "7500;9000;10500;12000;13500;15000;16500;18000\r");
}

// The same signals with a full-stop mark: fields separated by commas, and the same numbers in the
// workbook.
TEST(PointDecimalLocale, SignalColumnsAreNumbersInBothFormats) {
    const Locale c("C", QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(c.set());
    QTemporaryDir dir;
    ExpectSignalExports(dir.path(), "learn guitar,1200,35000,41.14,-12,,4,,,37,1500,3000,4500,6000,"
                                    "7500,9000,10500,12000,13500,15000,16500,18000\r");
}
