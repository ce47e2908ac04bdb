/*
 * Finds and reads the first sheet of a workbook package and turns its rows into import records.
 * ReadFirstSheet follows the package relationships to the workbook part, takes the relationship id
 * of the first sheet element that has one, resolves it to the sheet part, and loads the
 * shared-strings part the workbook relates to. SheetRecords then streams that sheet's XML: next
 * finds each row, readRow settles its row number and reuses cells_ from row to row, and readCell
 * places each cell by its reference, looks up shared strings and marks number cells. Past a row or
 * column limit, reading stops with a message written into the caller's error string only if
 * nothing is there yet.
 */
#include "import/WorkbookSheet.h"

#include <QByteArray>

#include <algorithm>
#include <map>
#include <optional>

namespace market {

namespace {

// Parts within a workbook are at most this large once unpacked.
constexpr std::size_t kMaxPartBytes = 512u << 20;

// The bytes are wrapped without a copy, so the string has to outlive the array and any reader
// built on it; SheetRecords reads sheet.xml this way.
QByteArray RawBytes(const std::string& bytes) {
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool EndsWith(QStringView text, QStringView tail) {
    return text.endsWith(tail);
}

// The relationships of a part: Id -> (Type, Target).
std::map<QString, std::pair<QString, QString>> ReadRelationships(const std::string& rels) {
    std::map<QString, std::pair<QString, QString>> out;
    QXmlStreamReader xml(RawBytes(rels));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship") {
            const QXmlStreamAttributes a = xml.attributes();
            // A repeated Id overwrites the earlier entry; a missing attribute gives an empty
            // string.
            out[a.value(QLatin1String("Id")).toString()] = {
                a.value(QLatin1String("Type")).toString(),
                a.value(QLatin1String("Target")).toString()};
        }
    return out;
}

// Target relative to the folder of Part ("xl/workbook.xml" + "worksheets/sheet1.xml"), or from
// the package's root when it starts with "/"; ".." steps up.
std::string ResolvePart(const std::string& part, const QString& target) {
    std::string path = target.toStdString();
    std::string base;
    // For part "xl/workbook.xml" and target "../docProps/x.xml", base starts as "xl/" and the
    // "../" empties it, giving "docProps/x.xml"; target "/xl/a.xml" gives "xl/a.xml".
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    else if (std::size_t slash = part.rfind('/'); slash != std::string::npos)
        base = part.substr(0, slash + 1);
    while (path.rfind("../", 0) == 0) {
        path.erase(0, 3);
        // A "../" beyond the package root is dropped without stepping further.
        if (!base.empty()) {
            base.pop_back();
            const std::size_t slash = base.rfind('/');
            base = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
        }
    }
    return base + path;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a part at the root, "book.xml", gives
// "_rels/book.xml.rels".
std::string RelationshipsOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

// The workbook's main part, as the package's relationships name it.
std::string WorkbookPart(ZipArchive& archive) {
    // The map is sorted by Id, so the first officeDocument relationship in Id order wins; without
    // a readable one the usual path is tried.
    if (archive.contains("_rels/.rels"))
        if (std::optional<std::string> rels = archive.read("_rels/.rels", kMaxPartBytes))
            for (const auto& [id, relation] : ReadRelationships(*rels))
                if (EndsWith(relation.first, u"/officeDocument"))
                    return ResolvePart("", relation.second);
    return "xl/workbook.xml";
}

// The text of a shared or inline string up to the end of Element: its <t> runs joined, the
// phonetic hints (<rPh>) left out.
QString ReadRichText(QXmlStreamReader& xml, QStringView element) {
    QString text;
    // Phonetic counts the depth of open rPh elements, so a <t> anywhere inside one is left out.
    int phonetic = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // readElementText reads through the closing </t>, so no EndElement of a <t> reaches
            // this loop.
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == element)
                break;
        }
    }
    return text;
}

// Each <si> gives one entry in order, so a cell's shared-string index is its position in this
// list.
QStringList ReadSharedStrings(const std::string& part) {
    QStringList out;
    QXmlStreamReader xml(RawBytes(part));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
            out.push_back(ReadRichText(xml, u"si"));
    return out;
}

// A cell reference such as "AB12": its column (from 0; -1 when it names none) and row (0 when
// it names none). Either is past the limit, not larger, when the reference goes beyond it, so
// no count can overflow.
struct CellReference {
    int column = -1;
    int row = 0;
};

CellReference ReadReference(QStringView reference) {
    CellReference read;
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const char16_t c = reference[i].toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        // Past the limit no more letters are added, so "AB12" gives (1 * 26 + 2) - 1 = column 27
        // and row 12, while a long run of letters stops near the limit rather than overflowing.
        if (column <= SheetRecords::kMaxColumns)
            column = column * 26 + (c - u'A' + 1);
    }
    if (i > 0)
        read.column = std::min(column, SheetRecords::kMaxColumns + 1) - 1;
    for (; i < reference.size() && reference[i] >= u'0' && reference[i] <= u'9'; ++i) {
        if (read.row <= SheetRecords::kMaxRows)
            read.row = read.row * 10 + (reference[i].unicode() - u'0');
    }
    // A reference without digits keeps row 0, which passes readCell's row check.
    read.row = std::min(read.row, SheetRecords::kMaxRows + 1);
    return read;
}

// A row number as a sheet writes it, digits only; past the limit when it goes beyond; nullopt
// for anything else.
std::optional<int> ReadRowNumber(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    int row = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (row <= SheetRecords::kMaxRows)
            row = row * 10 + (c.unicode() - u'0');
    }
    // "12" gives 12, and a long run of digits stops at kMaxRows + 1, which readRow reports as
    // beyond the last row.
    return std::min(row, SheetRecords::kMaxRows + 1);
}

// Column 0 -> "A", 27 -> "AB".
std::string ColumnName(int column) {
    std::string name;
    // For column 27, n = 28 gives 'B' ((28 - 1) % 26 = 1), then n = 27 / 26 = 1 gives 'A' in
    // front, so "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

// A text from the file, cut short and made printable, to be named in a report.
std::string Quoted(QStringView text) {
    std::string out;
    // Keeps the first 24 UTF-16 units, each outside printable ASCII turned into '?', and adds
    // "..." when more was cut.
    for (const QChar c : text.left(24))
        out.push_back(c.unicode() >= 0x20 && c.unicode() < 0x7f ? static_cast<char>(c.unicode())
                                                                : '?');
    return out + (text.size() > 24 ? "..." : "");
}

} // namespace

// Besides the usual path, any part ending in "/workbook.xml" with something before the slash
// counts as a workbook.
bool IsWorkbook(const ZipArchive& archive) {
    if (archive.contains("xl/workbook.xml"))
        return true;
    for (const std::string& name : archive.names())
        if (name.size() > 13 && name.compare(name.size() - 13, 13, "/workbook.xml") == 0)
            return true;
    return false;
}

std::optional<WorkbookSheet> ReadFirstSheet(ZipArchive& archive, std::string& error) {
    const std::string workbookPart = WorkbookPart(archive);
    const std::optional<std::string> workbook = archive.read(workbookPart, kMaxPartBytes);
    if (!workbook) {
        error = "the workbook cannot be read: " + archive.error();
        return std::nullopt;
    }
    WorkbookSheet sheet;
    QString relationId;
    QXmlStreamReader xml(RawBytes(*workbook));
    // The loop ends once a sheet element has given an id; the name comes from the last sheet
    // element read up to then.
    while (!xml.atEnd() && relationId.isEmpty())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet")
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                if (a.name() == u"name")
                    sheet.name = a.value().toString();
                else if (a.name() == u"id") // r:id, whatever the prefix is called
                    relationId = a.value().toString();
            }
    if (relationId.isEmpty()) {
        error = "the workbook has no sheet";
        return std::nullopt;
    }

    std::map<QString, std::pair<QString, QString>> relations;
    // Relationships that are absent or cannot be read leave the map empty, which ends in the "does
    // not say where" error below.
    if (const std::string rels = RelationshipsOf(workbookPart); archive.contains(rels))
        if (std::optional<std::string> text = archive.read(rels, kMaxPartBytes))
            relations = ReadRelationships(*text);
    const auto it = relations.find(relationId);
    if (it == relations.end()) {
        error = "the workbook does not say where its sheet \"" + sheet.name.toStdString() + "\" is";
        return std::nullopt;
    }
    std::optional<std::string> sheetXml =
        archive.read(ResolvePart(workbookPart, it->second.second), kMaxPartBytes);
    if (!sheetXml) {
        error = "its sheet \"" + sheet.name.toStdString() + "\" cannot be read: " + archive.error();
        return std::nullopt;
    }
    sheet.xml = std::move(*sheetXml);
    // Each sharedStrings relationship is read in Id order, so with several the last one supplies
    // the strings, and a failed read refuses the whole sheet.
    for (const auto& [id, relation] : relations)
        if (EndsWith(relation.first, u"/sharedStrings")) {
            const std::optional<std::string> strings =
                archive.read(ResolvePart(workbookPart, relation.second), kMaxPartBytes);
            if (!strings) {
                error = "its shared strings cannot be read: " + archive.error();
                return std::nullopt;
            }
            sheet.sharedStrings = ReadSharedStrings(*strings);
        }
    return sheet;
}

// xml_ reads sheet.xml in place, so the WorkbookSheet has to outlive this reader; error may be
// null, and then no message is kept.
SheetRecords::SheetRecords(const WorkbookSheet& sheet, std::string* error)
    : xml_(RawBytes(sheet.xml)), sharedStrings_(sheet.sharedStrings), error_(error) {}

bool SheetRecords::next(ImportRecord& record) {
    record.fields.clear();
    record.numeric.clear();
    record.malformed = false;
    // Every sheet record is marked as having trailing cells left out, which lets FileImporter take
    // a row shorter than its figure column.
    record.trailingCellsLeftOut = true;
    while (!stopped_ && !xml_.atEnd()) {
        if (xml_.readNext() == QXmlStreamReader::StartElement && xml_.name() == u"row")
            return readRow(record);
    }
    // After stop the message is already set, so the XML error is not written over it.
    if (stopped_)
        return false;
    // Only the first message is kept: it is written only while the error string is empty.
    if (xml_.hasError() && error_ != nullptr && error_->empty())
        *error_ = "the sheet breaks off after row " + std::to_string(lastRow_) + " (" +
                  xml_.errorString().toStdString() + ")";
    return false;
}

void SheetRecords::stop(const std::string& why) {
    stopped_ = true;
    if (error_ != nullptr && error_->empty())
        *error_ = why;
}

bool SheetRecords::readRow(ImportRecord& record) {
    const QXmlStreamAttributes attributes = xml_.attributes();
    const QStringView number = attributes.value(QLatin1String("r"));
    const std::optional<int> line = ReadRowNumber(number);
    // Rows come in order; a row number that does not go on counts as the next row.
    const int row = line && *line > lastRow_ ? *line : lastRow_ + 1;
    // With lastRow_ 5, r="9" gives row 9, while a missing or unreadable r, or one that does not go
    // on, such as "3", gives row 6.
    if (row > kMaxRows) {
        const std::string which = line && *line > kMaxRows
                                      ? "row " + Quoted(number)
                                      : "a row after row " + std::to_string(lastRow_);
        stop(which + " is beyond the last row a workbook can have (" + std::to_string(kMaxRows) +
             ")");
        return false;
    }
    lastRow_ = row;
    record.line = lastRow_;
    // The cells' strings are kept from row to row, so a cell's text seldom needs new memory.
    for (QString& cell : cells_) {
        // A detached string is cleared in place to keep its buffer; one still shared with the last
        // record's fields is replaced, leaving that record's text as it was.
        if (cell.isDetached())
            cell.resize(0);
        else
            cell = QString();
    }
    // Numeric is sized to every column seen so far and cut to this row's width at the end.
    record.numeric.assign(cells_.size(), false);
    std::size_t width = 0;
    int nextColumn = 0;
    while (!xml_.atEnd()) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token == QXmlStreamReader::StartElement && xml_.name() == u"c") {
            // A cell beyond the limits stops the row, and with it all further records.
            if (!readCell(nextColumn, width, record.numeric))
                return false;
        } else if (token == QXmlStreamReader::EndElement && xml_.name() == u"row") {
            break;
        }
    }
    // Width is one past the last cell this row wrote: later columns left over from wider rows are
    // dropped, and gaps before it stay as empty fields.
    record.numeric.resize(width);
    for (std::size_t i = 0; i < width; ++i)
        record.fields.push_back(cells_[i]);
    return true;
}

bool SheetRecords::readCell(int& nextColumn, std::size_t& width, std::vector<bool>& numeric) {
    const QXmlStreamAttributes attributes = xml_.attributes();
    const QStringView name = attributes.value(QLatin1String("r"));
    const CellReference reference = ReadReference(name);
    // A cell without a readable column goes right after the previous one: after a cell in B, it
    // goes to C.
    const int column = reference.column >= 0 ? reference.column : nextColumn;
    if (column >= kMaxColumns) {
        stop(
            "cell " +
            (reference.column >= 0 ? Quoted(name) : ColumnName(column) + std::to_string(lastRow_)) +
            " is beyond the last column a workbook can have (" + ColumnName(kMaxColumns - 1) + ")");
        return false;
    }
    // Only a row written in the cell's reference is checked here; the row element's own number was
    // checked in readRow.
    if (reference.row > kMaxRows) {
        stop("cell " + Quoted(name) + " is beyond the last row a workbook can have (" +
             std::to_string(kMaxRows) + ")");
        return false;
    }
    nextColumn = column + 1;
    const QStringView type = attributes.value(QLatin1String("t"));
    const auto at = static_cast<std::size_t>(column);
    // cells_ and numeric only grow, so one wide row leaves both buffers wide for the rows after
    // it.
    if (at >= cells_.size()) {
        cells_.resize(at + 1);
        numeric.resize(at + 1);
    }
    QString* text = &cells_[at];
    // A shared string's index is read here; any other value goes straight into the cell's text.
    QString& value = type == u"s" ? value_ : *text;
    value.resize(0);
    bool hasValue = false;
    while (!xml_.atEnd()) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml_.name() == u"v") {
                hasValue = true;
                // All character tokens of the <v> are joined; the loop leaves on the first other
                // token, normally its end.
                while (xml_.readNext() == QXmlStreamReader::Characters)
                    value += xml_.text();
                if (xml_.tokenType() == QXmlStreamReader::EndElement && xml_.name() == u"c")
                    break;
            } else if (xml_.name() == u"is") { // an inline string, whatever the type says
                value = ReadRichText(xml_, u"is");
                // An inline string sets the text but leaves hasValue false, so it is not read as a
                // number.
                hasValue = false;
            }
        } else if (token == QXmlStreamReader::EndElement && xml_.name() == u"c") {
            break;
        }
    }
    // Width grows to include this cell even when its value is empty.
    width = std::max(width, at + 1);
    if (type == u"s") {
        bool ok = false;
        // " 3 " trims to index 3; an index that does not parse or is out of range gives an empty
        // cell instead of failing the row.
        const qsizetype index = QStringView(value_).trimmed().toLongLong(&ok);
        *text =
            ok && index >= 0 && index < sharedStrings_.size() ? sharedStrings_[index] : QString();
    }
    // Number cells have no type or "n"; "str" formula results, "b" booleans, "e" errors and "d"
    // dates are read as their text.
    numeric[at] = hasValue && (type.isEmpty() || type == u"n") && !text->isEmpty();
    // A cell counts as numeric only with a non-empty value, so an empty <v/> reads as a blank text
    // field.
    return true;
}

} // namespace market
