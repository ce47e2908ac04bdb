// File > Export and Copy: the CSV bytes, the workbook's cells, what a failed export leaves
// behind, the name-to-format rule and the tab-separated clipboard text.

#include "results/CsvExport.h"
#include "results/ExportCells.h"
#include "results/RowsText.h"
#include "results/SignalColumns.h"
#include "results/TableExport.h"
#include "results/WorkbookCheck.h"
#include "results/XlsxExport.h"
#include "support/ResultRows.h"
#include "support/SignalMonths.h"
#include "support/TestFiles.h"
#include "support/ZipEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// True when python3 is on the search path. It decides which tests read files back and how zip
// entries are opened.
bool havePython() {
    return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

// One entry of a zip file, read with python3's zipfile or with unzip; nullopt when neither
// tool is there or the file is not a valid zip.
std::optional<QByteArray> zipEntry(const QString& zip, const QByteArray& entry) {
    // python3 is tried first. testzip checks every entry's CRC, so a damaged archive fails the
    // assert instead of yielding its bytes.
    if (havePython())
        return CommandOutput(
            "python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
            "assert z.testzip() is None; sys.stdout.buffer.write(z.read(sys.argv[2]))' " +
            ShellQuoted(zip) + " " + entry);
    // unzip -tqq tests the archive quietly, and the && keeps unzip -p from printing the entry when
    // that test fails.
    if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        return CommandOutput("unzip -tqq " + ShellQuoted(zip) + " >/dev/null && unzip -p " +
                             ShellQuoted(zip) + " " + entry);
    return std::nullopt;
}

// The same tool check as zipEntry; the workbook tests use it to skip when neither reader exists.
bool haveZipReader() {
    return havePython() || !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty();
}

// The rows of a CSV file as Python's csv module reads them.
std::optional<QList<QStringList>> pythonCsvRows(const QString& name) {
    // "utf-8-sig" drops the leading BOM, and newline="" lets the csv module keep a line break
    // inside a quoted field. The rows come back as JSON.
    const std::optional<QByteArray> json =
        CommandOutput("python3 -c 'import csv,json,sys; "
                      "f=open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\"); "
                      "print(json.dumps(list(csv.reader(f))))' " +
                      ShellQuoted(name));
    if (!json)
        return std::nullopt;
    QList<QStringList> rows;
    // Output that is not a JSON array parses to an empty array, which gives no rows.
    for (const QJsonValue& row : QJsonDocument::fromJson(*json).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields.append(field.toString());
        rows.append(fields);
    }
    return rows;
}

QStringList filesIn(const QString& folder) {
    // Hidden files are listed too, so a leftover temporary dot-file would fail the one-file
    // checks.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A cell of the sheet: its type attribute ("" for a number, "s" for a shared text) and its
// value, with shared texts looked up.
struct Cell {
    QString type;
    QString value;
};

QStringList sharedStrings(const QByteArray& xml) {
    // Each <si> opens a new string and every <t> inside it is appended, so text split into several
    // runs is joined. A <t> before any <si> is dropped.
    QStringList strings;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("si"))
            strings.append(QString());
        else if (reader.name() == QLatin1String("t") && !strings.isEmpty())
            strings.last() += reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return strings;
}

std::map<QString, Cell> sheetCells(const QByteArray& sheet, const QStringList& strings) {
    // Cells are keyed by their r reference, and a <v> fills the cell opened last. A shared-text
    // index past the end gives an empty value through QStringList::value. A <c> without a <v>
    // still appears, with an empty value.
    std::map<QString, Cell> cells;
    QXmlStreamReader reader(sheet);
    QString ref;
    QString type;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("c")) {
            ref = reader.attributes().value(QLatin1String("r")).toString();
            type = reader.attributes().value(QLatin1String("t")).toString();
            cells[ref] = {type, QString()};
        } else if (reader.name() == QLatin1String("v")) {
            const QString v = reader.readElementText();
            cells[ref].value = type == QLatin1String("s") ? strings.value(v.toInt()) : v;
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return cells;
}

// Each row tries one rule: a comma and quotes that force quoting, a leading "=", a negative and a
// large number, a line break with a trailing blank and an exponent, and a row holding only its
// Demand.
const std::vector<ResultRow> kRows = {
    makeRow("learn guitar", {"1200", "35000", "0.03"}),
    makeRow("caf\xC3\xA9 au lait, \"strong\"", {"800", "?", "0"}),
    makeRow("=1+2", {"-5", "3000000000", "-2.5"}),
    makeRow("two\nlines", {"", "42 ", "1e3"}),
    makeRow("half built", {"7"}),
};

} // namespace

TEST(CsvExport, BytesAreUtf8WithBomCrlfQuotingAndApostrophes) {
    // UTF-8 BOM first and CRLF after every line. Fields with a comma, quote or line break are
    // quoted, with inner quotes doubled. "=1+2" gets a leading apostrophe, and the short row is
    // padded to four fields.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "Topic,Demand,Supply,Profitability\r\n"
                                "learn guitar,1200,35000,0.03\r\n"
                                "\"caf\xC3\xA9 au lait, \"\"strong\"\"\",800,?,0\r\n"
                                "'=1+2,-5,3000000000,-2.5\r\n"
                                "\"two\nlines\",,42 ,1e3\r\n"
                                "half built,7,,\r\n";
    EXPECT_EQ(CsvExportBytes(kRows, '.'), expected);
    // An empty table still writes the BOM and the header.
    EXPECT_EQ(CsvExportBytes({}, '.'),
              QByteArray("\xEF\xBB\xBFTopic,Demand,Supply,Profitability\r\n"));
}

TEST(CsvExport, OnlyTextsThatDoNotReadAsNumbersGetTheApostrophe) {
    struct Case {
        QByteArray text;
        char separator;
        QByteArray field;
        // Left empty unless the Profitability is rewritten with the file's decimal mark, as "-2.5"
        // becomes "-2,5" under ','.
        QByteArray profitField = {}; // the Profitability's field where it differs
    };
    // Texts starting with "=", "+", "-" or "@" get an apostrophe unless they read as numbers.
    // "=a,b" gets the apostrophe and then quotes for its comma, while " =1" and "a=b" do not start
    // with "=" at all.
    const Case cases[] = {
        {"=SUM(A1:A9)", '.', "'=SUM(A1:A9)"},
        {"+33 1 23", '.', "'+33 1 23"},
        {"-", '.', "'-"},
        {"@cmd", '.', "'@cmd"},
        {"=a,b", '.', "\"'=a,b\""},
        {"-12", '.', "-12"},
        {"+7", '.', "+7"},
        {"-2.5e3", '.', "-2.5e3"},
        {"-2,5", ',', "-2,5"},         // a number where the comma is the decimal separator
        {"-2.5", ',', "-2.5", "-2,5"}, // a full stop reads too; the number takes the comma
        {"-99999999999999999999", '.', "-99999999999999999999"},
        {" =1", '.', " =1"}, // does not begin with "="
        {"a=b", '.', "a=b"},
    };
    for (const Case& c : cases) {
        // The same text fills all four fields, so the Topic and the three figures are checked at
        // once.
        const QByteArray bytes =
            CsvExportBytes({makeRow(c.text, {c.text, c.text, c.text})}, c.separator);
        // The field separator follows the decimal mark, so the expected line is built with it.
        const char sep = CsvFieldSeparator(c.separator);
        const QByteArray profit = c.profitField.isEmpty() ? c.field : c.profitField;
        const QByteArray line = c.field + sep + c.field + sep + c.field + sep + profit + "\r\n";
        // Matching from a preceding line break checks the whole last line, not just its end.
        EXPECT_TRUE(bytes.endsWith("\r\n" + line))
            << c.text.constData() << " gave " << bytes.constData();
    }
}

// Where the decimal separator is a comma, spreadsheets split CSV fields at ";": a comma there
// belongs to the numbers and needs no quotes, a ";" in a text does. Each Profitability is
// written with the file's own decimal mark, whichever mark the table holds.
TEST(CsvExport, FieldsAreSeparatedAsSpreadsheetsOfTheLocaleExpect) {
    const std::vector<ResultRow> rows = {makeRow("a;b, c", {"1200", "35000", "41,14"})};
    EXPECT_EQ(CsvFieldSeparator('.'), ',');
    EXPECT_EQ(CsvFieldSeparator(','), ';');
    // With ',' as the decimal mark the fields split at ";", so "a;b, c" is quoted for its ";" and
    // "41,14" stays unquoted.
    EXPECT_EQ(CsvExportBytes(rows, ','), QByteArray("\xEF\xBB\xBF"
                                                    "Topic;Demand;Supply;Profitability\r\n"
                                                    "\"a;b, c\";1200;35000;41,14\r\n"));
    // With '.' the comma in the Topic forces quotes, and the Profitability is written "41.14".
    EXPECT_EQ(CsvExportBytes(rows, '.'), QByteArray("\xEF\xBB\xBF"
                                                    "Topic,Demand,Supply,Profitability\r\n"
                                                    "\"a;b, c\",1200,35000,41.14\r\n"));
    const std::vector<ResultRow> pointRows = {makeRow("a;b, c", {"1200", "35000", "41.14"})};
    // The mark the table holds makes no difference: both stored forms export the same bytes.
    EXPECT_EQ(CsvExportBytes(pointRows, ','), CsvExportBytes(rows, ','));
    EXPECT_EQ(CsvExportBytes(pointRows, '.'), CsvExportBytes(rows, '.'));
    if (!havePython())
        return;
    QTemporaryDir dir;
    const QString name = dir.filePath("comma.csv");
    ASSERT_TRUE(ExportCsv(rows, name, ',').ok);
    // Read back with ";" as the delimiter; element 1 is the data row after the header.
    const std::optional<QByteArray> json =
        CommandOutput("python3 -c 'import csv,json,sys; "
                      "f=open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\"); "
                      "print(json.dumps(list(csv.reader(f, delimiter=\";\"))))' " +
                      ShellQuoted(name));
    ASSERT_TRUE(json);
    EXPECT_EQ(QJsonDocument::fromJson(*json).array().at(1).toArray().toVariantList(),
              (QVariantList{"a;b, c", "1200", "35000", "41,14"}));
}

TEST(CsvExport, InvalidBytesAreWrittenAsTheScreenShowsThem) {
    // A byte that is not UTF-8 shows as the replacement character; the file holds that too,
    // so it stays valid UTF-8.
    const QByteArray bytes = CsvExportBytes({makeRow("na\xEFve", {"1", "2", "3"})}, '.');
    EXPECT_TRUE(bytes.endsWith(QString(QStringLiteral("na\uFFFDve,1,2,3\r\n")).toUtf8()));
}

TEST(CsvExport, PythonsCsvModuleReadsTheTableBack) {
    if (!havePython())
        GTEST_SKIP() << "python3 is not installed: the read-back through its csv module is skipped";
    QTemporaryDir dir;
    const QString name = dir.filePath("table.csv");
    ASSERT_TRUE(ExportCsv(kRows, name, '.').ok);
    const std::optional<QList<QStringList>> rows = pythonCsvRows(name);
    ASSERT_TRUE(rows);
    // Python keeps the apostrophe as part of the text, sees the line break inside the quoted
    // Topic, and gets empty strings for the missing fields.
    const QList<QStringList> expected = {
        {"Topic", "Demand", "Supply", "Profitability"},
        {"learn guitar", "1200", "35000", "0.03"},
        {QStringLiteral("café au lait, \"strong\""), "800", "?", "0"},
        {"'=1+2", "-5", "3000000000", "-2.5"},
        {"two\nlines", "", "42 ", "1e3"},
        {"half built", "7", "", ""},
    };
    EXPECT_EQ(*rows, expected);
}

TEST(XlsxExport, NumbersAreNumericCellsAndTextsStayText) {
    if (!haveZipReader())
        GTEST_SKIP() << "neither python3 nor unzip is installed: the workbook cannot be opened";
    QTemporaryDir dir;
    const QString name = dir.filePath("table.xlsx");
    const ExportResult result = ExportXlsx(kRows, name);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(filesIn(dir.path()), QStringList{"table.xlsx"}); // no temporary file left

    const std::optional<QByteArray> sheet = zipEntry(name, "xl/worksheets/sheet1.xml");
    const std::optional<QByteArray> strings = zipEntry(name, "xl/sharedStrings.xml");
    const std::optional<QByteArray> styles = zipEntry(name, "xl/styles.xml");
    ASSERT_TRUE(sheet && strings && styles) << "not a valid zip with a sheet";
    const std::map<QString, Cell> cells = sheetCells(*sheet, sharedStrings(*strings));

    // Numbers carry no t attribute and texts are shared strings. "?" and "42 " stay text, "1e3"
    // becomes the number 1000, and the empty Demand of row 5 and the missing fields of row 6 have
    // no cell.
    const std::map<QString, Cell> expected = {
        {"A1", {"s", "Topic"}},
        {"B1", {"s", "Demand"}},
        {"C1", {"s", "Supply"}},
        {"D1", {"s", "Profitability"}},
        {"A2", {"s", "learn guitar"}},
        {"B2", {"", "1200"}},
        {"C2", {"", "35000"}},
        {"D2", {"", "0.03"}},
        {"A3", {"s", QStringLiteral("café au lait, \"strong\"")}},
        {"B3", {"", "800"}},
        {"C3", {"s", "?"}},
        {"D3", {"", "0"}},
        {"A4", {"s", "=1+2"}}, // a text cell is never a formula: no apostrophe needed
        {"B4", {"", "-5"}},
        {"C4", {"", "3000000000"}},
        {"D4", {"", "-2.5"}},
        {"A5", {"s", "two\nlines"}},
        {"C5", {"s", "42 "}},
        {"D5", {"", "1000"}},
        {"A6", {"s", "half built"}},
        {"B6", {"", "7"}},
    };
    for (const auto& [ref, cell] : expected) {
        ASSERT_TRUE(cells.count(ref)) << ref.toStdString() << " is missing";
        EXPECT_EQ(cells.at(ref).type, cell.type) << ref.toStdString();
        EXPECT_EQ(cells.at(ref).value, cell.value) << ref.toStdString();
    }
    EXPECT_EQ(cells.size(), expected.size()); // empty and missing values leave no cell

    // The filter spans the header and all five rows, the first row is frozen, and column A has its
    // own width.
    EXPECT_TRUE(sheet->contains("<autoFilter ref=\"A1:D6\"/>"));
    EXPECT_TRUE(sheet->contains("ySplit=\"1\"") && sheet->contains("state=\"frozen\""));
    EXPECT_TRUE(sheet->contains("<col min=\"1\" max=\"1\""));
    EXPECT_TRUE(styles->contains("<b/>")); // the header's bold font
}

TEST(XlsxExport, ProfitabilityReadsWithEitherDecimalMark) {
    if (!haveZipReader())
        GTEST_SKIP() << "neither python3 nor unzip is installed: the workbook cannot be opened";
    QTemporaryDir dir;
    const QString name = dir.filePath("comma.xlsx");
    // Row "t" holds a comma mark and row "u" a full stop; both must land as the number 0.25.
    ASSERT_TRUE(
        ExportXlsx({makeRow("t", {"1", "2", "0,25"}), makeRow("u", {"1", "2", "0.25"})}, name).ok);
    const std::optional<QByteArray> sheet = zipEntry(name, "xl/worksheets/sheet1.xml");
    const std::optional<QByteArray> strings = zipEntry(name, "xl/sharedStrings.xml");
    ASSERT_TRUE(sheet && strings);
    const std::map<QString, Cell> cells = sheetCells(*sheet, sharedStrings(*strings));
    EXPECT_EQ(cells.at("D2").type, QString());
    EXPECT_EQ(cells.at("D2").value, QStringLiteral("0.25"));
    EXPECT_EQ(cells.at("D3").type, QString());
    EXPECT_EQ(cells.at("D3").value, QStringLiteral("0.25"));
}

// A Profitability the rating could not work out leaves an empty cell in both formats; a Supply
// of "?" is the search page's own word and stays.
TEST(TableExport, AnUnknownProfitabilityLeavesItsCellEmpty) {
    const std::vector<ResultRow> rows = {makeRow("no count", {"1200", "?", "?"}),
                                         makeRow("no demand", {"", "35000", "?"})};
    // An unknown "?" Profitability becomes an empty last field with either separator, while the
    // Supply "?" is written as it is.
    EXPECT_EQ(CsvExportBytes(rows, '.'),
              QByteArray("\xEF\xBB\xBFTopic,Demand,Supply,Profitability\r\n"
                         "no count,1200,?,\r\n"
                         "no demand,,35000,\r\n"));
    EXPECT_TRUE(
        CsvExportBytes(rows, ',').endsWith("\r\nno count;1200;?;\r\nno demand;;35000;\r\n"));
    if (!haveZipReader())
        GTEST_SKIP() << "neither python3 nor unzip is installed: the workbook cannot be opened";
    QTemporaryDir dir;
    const QString name = dir.filePath("unknown.xlsx");
    ASSERT_TRUE(ExportXlsx(rows, name).ok);
    const std::optional<QByteArray> sheet = zipEntry(name, "xl/worksheets/sheet1.xml");
    const std::optional<QByteArray> strings = zipEntry(name, "xl/sharedStrings.xml");
    ASSERT_TRUE(sheet && strings);
    const std::map<QString, Cell> cells = sheetCells(*sheet, sharedStrings(*strings));
    EXPECT_EQ(cells.at("C2").value, QStringLiteral("?"));
    // Neither row has a D cell, so an unknown rating leaves the cell out rather than writing text.
    EXPECT_EQ(cells.count("D2"), 0u);
    EXPECT_EQ(cells.count("D3"), 0u);
}

// The number formats of a workbook's cell styles (cellXfs), in their order.
QStringList cellFormats(const QByteArray& styles) {
    QStringList formats;
    QXmlStreamReader reader(styles);
    // The flag limits the reading to xf elements inside cellXfs, so xf elements elsewhere in the
    // styles do not shift the indexes that cells point at.
    bool inCellXfs = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (reader.isEndElement() && reader.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        else if (inCellXfs && reader.isStartElement() && reader.name() == QLatin1String("xf"))
            formats.append(reader.attributes().value(QLatin1String("numFmtId")).toString());
    }
    return formats;
}

// The style index (attribute s) of each cell, "0" when it has none.
std::map<QString, int> cellStyles(const QByteArray& sheet) {
    // A missing s attribute reads as 0, the first cell style.
    std::map<QString, int> styles;
    QXmlStreamReader reader(sheet);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("c"))
            styles[reader.attributes().value(QLatin1String("r")).toString()] =
                reader.attributes().value(QLatin1String("s")).toInt();
    }
    return styles;
}

// Column widths by column number, from the sheet's <col> elements.
std::map<int, double> columnWidths(const QByteArray& sheet) {
    // Widths are keyed by each <col>'s min, so the checks rely on one <col> per column.
    std::map<int, double> widths;
    QXmlStreamReader reader(sheet);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("col"))
            widths[reader.attributes().value(QLatin1String("min")).toInt()] =
                reader.attributes().value(QLatin1String("width")).toDouble();
    }
    return widths;
}

// Profitability shows two decimals (built-in number format 2, "0.00") and only there; a long
// Topic does not widen its column past a cap, and the sheet prints landscape, one page wide,
// with the header on every page.
TEST(XlsxExport, ProfitabilityShowsTwoDecimalsAndTheSheetPrintsOnePageWide) {
    if (!haveZipReader())
        GTEST_SKIP() << "neither python3 nor unzip is installed: the workbook cannot be opened";
    QTemporaryDir dir;
    const QString name = dir.filePath("format.xlsx");
    const QByteArray longTopic = QByteArray(300, 'w');
    ASSERT_TRUE(ExportXlsx({makeRow("learn", {"1200", "35000", "140"}),
                            makeRow(longTopic, {"90000", "12", "0.5"}),
                            makeRow("unknown", {"7", "?", "n/a"})},
                           name)
                    .ok);
    const std::optional<QByteArray> sheet = zipEntry(name, "xl/worksheets/sheet1.xml");
    const std::optional<QByteArray> styles = zipEntry(name, "xl/styles.xml");
    const std::optional<QByteArray> workbook = zipEntry(name, "xl/workbook.xml");
    ASSERT_TRUE(sheet && styles && workbook);

    const QStringList formats = cellFormats(*styles);
    const std::map<QString, int> cells = cellStyles(*sheet);
    const auto formatOf = [&](const char* ref) {
        return formats.value(cells.count(ref) ? cells.at(ref) : -1, QStringLiteral("<none>"));
    };
    // Both numeric ratings, "140" and "0.5", use format 2. The text "n/a" and the other columns
    // use the first style, whose format is 0.
    EXPECT_EQ(formatOf("D2"), QStringLiteral("2"));
    EXPECT_EQ(formatOf("D3"), QStringLiteral("2"));
    EXPECT_EQ(formatOf("D4"), QStringLiteral("0")); // a text stays as it is
    EXPECT_EQ(formatOf("B2"), QStringLiteral("0"));
    EXPECT_EQ(formatOf("C3"), QStringLiteral("0"));

    const std::map<int, double> widths = columnWidths(*sheet);
    // The 300-character Topic is capped between 40 and 50, and the three figure columns stay
    // narrower than 20.
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_GE(widths.at(1), 40.0);
    EXPECT_LE(widths.at(1), 50.0);
    for (int column = 2; column <= 4; ++column)
        EXPECT_LT(widths.at(column), 20.0) << column;

    // fitToPage with fitToHeight 0 and no fitToWidth prints one page wide and as many pages tall
    // as needed. Print_Titles repeats row 1 of the Results sheet on every page.
    EXPECT_TRUE(sheet->contains("<pageSetUpPr fitToPage=\"1\"/>")) << sheet->constData();
    EXPECT_TRUE(sheet->contains("orientation=\"landscape\"")) << sheet->constData();
    EXPECT_TRUE(sheet->contains("fitToHeight=\"0\"")) << sheet->constData();
    EXPECT_FALSE(sheet->contains("fitToWidth=")) << "one page wide is the default";
    EXPECT_TRUE(workbook->contains("_xlnm.Print_Titles")) << workbook->constData();
    EXPECT_TRUE(workbook->contains("Results!$1:$1")) << workbook->constData();
}

TEST(XlsxExport, AWorkbookCutShortOrDamagedIsNoticed) {
    QTemporaryDir dir;
    const QString name = dir.filePath("whole.xlsx");
    ASSERT_TRUE(ExportXlsx(kRows, name).ok);
    // An empty message means the written workbook passed the check; any problem comes back as a
    // non-empty message.
    EXPECT_EQ(CheckWrittenWorkbook(name), QString());
    const QByteArray whole = readAll(name);

    const QString cut = dir.filePath("cut.xlsx");
    // Dropping just the last byte must already be caught.
    ASSERT_TRUE(writeAll(cut, whole.left(whole.size() - 1)));
    EXPECT_FALSE(CheckWrittenWorkbook(cut).isEmpty());

    // Every byte of a part's data counts: flip one in the middle of the file.
    QByteArray flipped = whole;
    // XOR with the nonzero 0x5a always changes the byte, so the file differs from the good one in
    // exactly one place.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5a);
    const QString damaged = dir.filePath("damaged.xlsx");
    ASSERT_TRUE(writeAll(damaged, flipped));
    EXPECT_FALSE(CheckWrittenWorkbook(damaged).isEmpty());

    // A file that does not exist is reported as well.
    EXPECT_FALSE(CheckWrittenWorkbook(dir.filePath("missing.xlsx")).isEmpty());
}

TEST(ExportCells, NumbersAreReadAsTheTableReadsThem) {
    struct Case {
        int column;
        QByteArray text;
        std::optional<double> number;
    };
    // Column 0 is the Topic and is always text. Demand and Supply (1 and 2) take whole numbers of
    // up to 15 digits, with leading blanks and zeros but no trailing blank, comma or point.
    // Profitability (3) takes either decimal mark, surrounding blanks and an exponent, but no
    // thousands mark or overflow. "0001234567890123456" still has 16 digits after its zeros, so it
    // is refused.
    const Case cases[] = {
        {1, "1200", 1200},
        {1, "  42", 42},
        {1, "42 ", std::nullopt},
        {1, "?", std::nullopt},
        {1, "", std::nullopt},
        {1, "1,200", std::nullopt},
        {2, "-5", -5},
        {2, "3000000000", 3000000000.0},
        {2, "-999999999999999", -999999999999999.0},
        {2, "9223372036854775807", std::nullopt},
        {2, "9223372036854775808", std::nullopt},
        {2, "999999999999999", 999999999999999.0},
        {2, "1234567890123456", std::nullopt}, // more digits than a cell keeps exactly
        {2, "0001234567890123456", std::nullopt},
        {2, "000123", 123},
        {2, "1.5", std::nullopt},
        {3, "0.03", 0.03},
        {3, "0,03", 0.03},            // either decimal mark
        {3, "1.234,5", std::nullopt}, // never a thousands separator
        {3, " 2.5e1 ", 25},
        {3, "1e999999", std::nullopt},
        {3, "?", std::nullopt},
        {0, "12", std::nullopt}, // the Topic is always text
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportCellNumber(c.column, c.text), c.number)
            << c.column << " " << c.text.constData();
}

// Runs each failure case for both formats. SetUp writes "old content" to old.<extension> in a
// fresh folder. expectOldFileAlone checks that this file kept its bytes and is still the only file
// there.
class FailedExport : public ::testing::TestWithParam<ExportFormat> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        target_ = dir_.filePath("old." + ExportExtension(GetParam()));
        ASSERT_TRUE(writeAll(target_, kOld));
    }
    ExportResult exportTo(const QString& name, const std::vector<ResultRow>& rows = kRows) {
        // Goes through ExportTable, with a full stop as the decimal mark.
        return ExportTable(rows, {name, GetParam()}, '.');
    }
    void expectOldFileAlone() {
        EXPECT_EQ(readAll(target_), kOld);
        EXPECT_EQ(filesIn(dir_.path()), QStringList{QFileInfo(target_).fileName()});
    }

    static inline const QByteArray kOld = "old content";
    QTemporaryDir dir_;
    QString target_;
};

TEST_P(FailedExport, ASuccessReplacesTheFileAndLeavesNothingElse) {
    ASSERT_TRUE(exportTo(target_).ok);
    // The new content differs from the old, and no temporary file is left beside it.
    EXPECT_NE(readAll(target_), kOld);
    EXPECT_EQ(filesIn(dir_.path()), QStringList{QFileInfo(target_).fileName()});
}

TEST_P(FailedExport, ATargetThatIsAFolderIsReported) {
    const QString folder = dir_.filePath("folder." + ExportExtension(GetParam()));
    ASSERT_TRUE(QDir().mkdir(folder));
    const ExportResult result = exportTo(folder);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    // The folder is neither replaced nor written into.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_P(FailedExport, AMissingFolderIsReported) {
    // A target in a folder that does not exist fails and leaves the old file as it was.
    const ExportResult result = exportTo(dir_.filePath("gone/new." + ExportExtension(GetParam())));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    expectOldFileAlone();
}

TEST_P(FailedExport, AFolderWithoutWriteRightsKeepsTheOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as the superuser, whom folder permissions do not stop";
    // The folder becomes read-and-enter only for its owner, so no new file can be created in it.
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const ExportResult result = exportTo(target_);
    // Write rights come back before the checks, so QTemporaryDir can still remove the folder
    // afterwards.
    QFile::setPermissions(dir_.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(result.ok);
    // "ermission" matches the message whether it uses a capital or a small p.
    EXPECT_TRUE(result.error.contains("ermission")) << result.error.toStdString();
    expectOldFileAlone();
}

TEST_P(FailedExport, AWriteThatFailsPartWayKeepsTheOldFile) {
    // A file size limit stops the write part way, also for the superuser.
    std::vector<ResultRow> many;
    // 20000 rows make a file well over the 16 KiB limit set below, so the write must hit that
    // limit part way.
    for (int i = 0; i < 20000; ++i)
        many.push_back(makeRow("row " + QByteArray::number(i), {"100", "200", "0.5"}));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const ExportResult result = exportTo(target_, many);
    // The limit and the handler are restored before any check, so later tests write normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    expectOldFileAlone();
}

// Each test is instantiated for both formats and named by ExportExtension of its format.
INSTANTIATE_TEST_SUITE_P(BothFormats, FailedExport,
                         ::testing::Values(ExportFormat::Csv, ExportFormat::Xlsx),
                         [](const auto& info) {
                             return ExportExtension(info.param).toStdString();
                         });

TEST(TableExport, TheNameChoosesTheFormatAndAMissingExtensionComesFromTheFilter) {
    struct Case {
        QString chosen;
        ExportFormat picked;
        QString name;
        ExportFormat format;
    };
    // A recognised extension in any letter case decides the format whatever the filter says.
    // Otherwise the picked format's extension is appended, so "a.txt" becomes "a.txt.csv". A
    // trailing dot takes the extension without doubling, and a dot in a folder name does not count
    // as an extension.
    const Case cases[] = {
        {"/d/a.csv", ExportFormat::Xlsx, "/d/a.csv", ExportFormat::Csv},
        {"/d/a.XLSX", ExportFormat::Csv, "/d/a.XLSX", ExportFormat::Xlsx},
        {"/d/a", ExportFormat::Xlsx, "/d/a.xlsx", ExportFormat::Xlsx},
        {"/d/a", ExportFormat::Csv, "/d/a.csv", ExportFormat::Csv},
        {"/d/a.txt", ExportFormat::Csv, "/d/a.txt.csv", ExportFormat::Csv},
        {"/d/a.", ExportFormat::Xlsx, "/d/a.xlsx", ExportFormat::Xlsx},
        {"/d.v2/a", ExportFormat::Csv, "/d.v2/a.csv", ExportFormat::Csv},
    };
    for (const Case& c : cases) {
        const ExportTarget target = ResolveExportTarget(c.chosen, c.picked);
        EXPECT_EQ(target.fileName, c.name) << c.chosen.toStdString();
        EXPECT_EQ(target.format, c.format) << c.chosen.toStdString();
    }
}

TEST(RowsText, RowsAreTabSeparatedAndTextsCannotSplitACell) {
    EXPECT_EQ(RowAsText(makeRow("learn guitar", {"1200", "35000", "0.03"})),
              QStringLiteral("learn guitar\t1200\t35000\t0.03"));
    // Tab, CR and LF each become one blank, so "a\tb\r\nc" gives "a b  c". Missing values leave
    // empty fields, up to four in all.
    EXPECT_EQ(RowAsText(makeRow("a\tb\r\nc", {"1"})), QStringLiteral("a b  c\t1\t\t"));
    // No apostrophe is added here: "=1" and "?" go to the clipboard as they are.
    EXPECT_EQ(RowAsText(makeRow("caf\xC3\xA9", {"=1", "?", ""})), QStringLiteral("café\t=1\t?\t"));
    // A header line comes first, and lines join with "\n" with no break after the last. An empty
    // table gives the header alone.
    EXPECT_EQ(RowsAsText({makeRow("a", {"1", "2", "3"}), makeRow("b", {"4", "5", "6"})}),
              QStringLiteral("Topic\tDemand\tSupply\tProfitability\na\t1\t2\t3\nb\t4\t5\t6"));
    EXPECT_EQ(RowsAsText({}), QStringLiteral("Topic\tDemand\tSupply\tProfitability"));
}

// The signal columns after Profitability: figures as numbers, unknown signals as empty cells,
// twelve months headed by month up to the latest month any row holds.
namespace {

// The months from March to December 2025 hold 1000 times their month number, so March is 3000 and
// December 12000. The trend is unknown, and the other signals hold values that show up in the
// exported columns.
TermSignalsData ExportedSignals(const QString& term) {
    TermSignalsData data;
    data.term = term;
    // Ten months from March 2025 to December 2025: the two first columns stay empty.
    data.months.value = MonthsOfYear(2025, 3, [](int month) { return 1000LL * month; });
    data.trend.unknownWhy = QStringLiteral("only 10 of the last 12 months are known");
    data.season.value = SeasonPeak{2025, 12, 1.6, true, QStringLiteral("Dec, 1.6x")};
    TopTen top;
    top.weakSpots = 3;
    top.present = 7;
    data.topTen.value = top;
    data.intent.value = IntentGuess{QStringLiteral("commercial"), false};
    data.question.value = true;
    data.difficulty.value = 42;
    return data;
}

// Signals are found only for the first row's term. "harp" gets a null pointer, so all its signal
// columns come out empty.
struct SignalsFixture {
    std::vector<ResultRow> rows = {makeRow("how to sell, fast", {"1200", "35000", "0.03"}),
                                   makeRow("harp", {"800", "?", "?"})};
    TermSignalsData held = ExportedSignals(QStringLiteral("how to sell, fast"));
    // The lookup compares against held.term and returns the address of held, so the fixture must
    // stay in place while the columns are in use.
    SignalColumns columns{
        rows, [this](const QString& term) { return term == held.term ? &held : nullptr; },
        QDate(2026, 12, 13)};
};

} // namespace

TEST(SignalColumnsExport, MonthsEndAtTheLatestHeldMonthOrElseLastMonth) {
    SignalsFixture fixture;
    // Six signal captions come first, then twelve months ending at Dec 2025, the latest month
    // held, even though the date given is in December 2026.
    EXPECT_EQ(
        fixture.columns.captions(),
        (QStringList{"Trend %", "Peak month", "Weak spots", "Intent", "Question", "Difficulty",
                     "Jan 2025", "Feb 2025", "Mar 2025", "Apr 2025", "May 2025", "Jun 2025",
                     "Jul 2025", "Aug 2025", "Sep 2025", "Oct 2025", "Nov 2025", "Dec 2025"}));
    // With no signal lookup at all, the months end at the month before the date, so January 2026
    // gives December 2025.
    const SignalColumns none(fixture.rows, {}, QDate(2026, 1, 5));
    EXPECT_EQ(none.captions().mid(6, 1), QStringList{"Jan 2025"});
    EXPECT_EQ(none.captions().last(), QStringLiteral("Dec 2025"));
}

TEST(SignalColumnsExport, CsvWritesFiguresAsNumbersAndUnknownsEmptyInBothLocales) {
    SignalsFixture fixture;
    struct Case {
        char decimal;
        QByteArray guitar;
        QByteArray harp;
    };
    // With ',' the fields split at ";", so the comma in the Topic needs no quotes and the rating
    // is "0,03". After the rating come an empty trend, the peak "Dec 2025", 3 weak spots,
    // "commercial", "yes" and 42. Then January and February are empty and 3000 to 12000 follow.
    // The harp row's "?" rating and all 18 of its signal fields are empty.
    const Case cases[] = {
        {'.',
         "\"how to sell, fast\",1200,35000,0.03,,Dec 2025,3,commercial,yes,42,,,3000,4000,5000,"
         "6000,7000,8000,9000,10000,11000,12000",
         "harp,800,?,,,,,,,,,,,,,,,,,,,"},
        {',',
         "how to sell, fast;1200;35000;0,03;;Dec 2025;3;commercial;yes;42;;;3000;4000;5000;"
         "6000;7000;8000;9000;10000;11000;12000",
         "harp;800;?;;;;;;;;;;;;;;;;;;;"},
    };
    for (const Case& c : cases) {
        const QList<QByteArray> lines =
            CsvExportBytes(fixture.rows, c.decimal, &fixture.columns).split('\n');
        // The header, the two rows, and the empty text after the last CRLF.
        ASSERT_EQ(lines.size(), 4) << c.decimal;
        EXPECT_TRUE(lines[0].endsWith(QByteArray(c.decimal == ',' ? ";" : ",") + "Dec 2025\r"));
        EXPECT_EQ(lines[1], c.guitar + "\r") << c.decimal;
        EXPECT_EQ(lines[2], c.harp + "\r") << c.decimal;
    }
    // Without signal columns the file keeps its four columns exactly.
    EXPECT_EQ(CsvExportBytes(fixture.rows, '.').split('\n')[0],
              QByteArray("\xEF\xBB\xBFTopic,Demand,Supply,Profitability\r"));
}

TEST(SignalColumnsExport, CopiedRowsCarryTheSignalColumns) {
    SignalsFixture fixture;
    // Copied rows carry the same 18 signal fields after the four table fields, with unknowns as
    // empty fields between tabs.
    EXPECT_EQ(
        RowAsText(fixture.rows[0], &fixture.columns),
        QStringLiteral("how to sell, fast\t1200\t35000\t0.03\t\tDec 2025\t3\tcommercial\tyes\t42"
                       "\t\t\t3000\t4000\t5000\t6000\t7000\t8000\t9000\t10000\t11000\t12000"));
    EXPECT_EQ(RowsAsText(fixture.rows, &fixture.columns).split(QLatin1Char('\n')).first(),
              QStringLiteral("Topic\tDemand\tSupply\tProfitability\t") +
                  fixture.columns.captions().join(QLatin1Char('\t')));
}

TEST(SignalColumnsExport, WorkbookHoldsFiguresAsNumericCells) {
    if (!haveZipReader())
        GTEST_SKIP() << "neither python3 nor unzip is installed: the workbook cannot be opened";
    SignalsFixture fixture;
    QTemporaryDir dir;
    const QString name = dir.filePath("signals.xlsx");
    const ExportResult result = ExportXlsx(fixture.rows, name, &fixture.columns);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const std::optional<QByteArray> sheet = zipEntry(name, "xl/worksheets/sheet1.xml");
    const std::optional<QByteArray> strings = zipEntry(name, "xl/sharedStrings.xml");
    ASSERT_TRUE(sheet && strings);
    const std::map<QString, Cell> cells = sheetCells(*sheet, sharedStrings(*strings));
    // Columns E to J hold the six signals and K to V the twelve months, so K1 is Jan 2025, M2 is
    // March's 3000 and V2 is December's 12000. Figures are numeric cells and words are shared
    // texts.
    const std::map<QString, Cell> expected = {
        {"E1", {"s", "Trend %"}},  {"I1", {"s", "Question"}},   {"J1", {"s", "Difficulty"}},
        {"K1", {"s", "Jan 2025"}}, {"V1", {"s", "Dec 2025"}},   {"F2", {"s", "Dec 2025"}},
        {"G2", {"", "3"}},         {"H2", {"s", "commercial"}}, {"I2", {"s", "yes"}},
        {"J2", {"", "42"}},        {"M2", {"", "3000"}},        {"V2", {"", "12000"}},
    };
    for (const auto& [ref, cell] : expected) {
        ASSERT_TRUE(cells.count(ref)) << ref.toStdString() << " is missing";
        EXPECT_EQ(cells.at(ref).type, cell.type) << ref.toStdString();
        EXPECT_EQ(cells.at(ref).value, cell.value) << ref.toStdString();
    }
    // Unknown signals leave no cell: the trend, the two first months, and all of harp's.
    for (const char* ref : {"E2", "K2", "L2", "E3", "F3", "G3", "J3", "V3"})
        EXPECT_FALSE(cells.count(QString::fromLatin1(ref))) << ref;
    // The filter now reaches column V, the 22nd column, covering the header and both rows.
    EXPECT_TRUE(sheet->contains("<autoFilter ref=\"A1:V3\"/>"));
}
