#include "import/WorkbookSheet.h"

#include <QByteArray>

#include <algorithm>
#include <map>

namespace market {

namespace {

// Parts within a workbook are at most this large once unpacked.
constexpr std::size_t kMaxPartBytes = 512u << 20;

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
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    else if (std::size_t slash = part.rfind('/'); slash != std::string::npos)
        base = part.substr(0, slash + 1);
    while (path.rfind("../", 0) == 0) {
        path.erase(0, 3);
        if (!base.empty()) {
            base.pop_back();
            const std::size_t slash = base.rfind('/');
            base = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
        }
    }
    return base + path;
}

std::string RelationshipsOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

// The workbook's main part, as the package's relationships name it.
std::string WorkbookPart(ZipArchive& archive) {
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
    int phonetic = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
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

QStringList ReadSharedStrings(const std::string& part) {
    QStringList out;
    QXmlStreamReader xml(RawBytes(part));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
            out.push_back(ReadRichText(xml, u"si"));
    return out;
}

// "AB12" -> 27 (columns from 0); -1 when the reference names no column.
int ColumnOf(QStringView reference) {
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const char16_t c = reference[i].toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c - u'A' + 1);
        if (column > SheetRecords::kMaxColumns)
            return SheetRecords::kMaxColumns;
    }
    return i == 0 ? -1 : column - 1;
}

} // namespace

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

SheetRecords::SheetRecords(const WorkbookSheet& sheet, std::string* error)
    : xml_(RawBytes(sheet.xml)), sharedStrings_(sheet.sharedStrings), error_(error) {}

bool SheetRecords::next(ImportRecord& record) {
    record.fields.clear();
    record.numeric.clear();
    record.malformed = false;
    record.trailingCellsLeftOut = true;
    while (!xml_.atEnd()) {
        if (xml_.readNext() == QXmlStreamReader::StartElement && xml_.name() == u"row") {
            readRow(record);
            return true;
        }
    }
    if (xml_.hasError() && error_ != nullptr && error_->empty())
        *error_ = "the sheet breaks off after row " + std::to_string(lastRow_) + " (" +
                  xml_.errorString().toStdString() + ")";
    return false;
}

void SheetRecords::readRow(ImportRecord& record) {
    bool numbered = false;
    const int line = xml_.attributes().value(QLatin1String("r")).toInt(&numbered);
    // Rows come in order; a row number that does not go on counts as the next row.
    lastRow_ = numbered && line > lastRow_ ? line : lastRow_ + 1;
    record.line = lastRow_;
    // The cells' strings are kept from row to row, so a cell's text seldom needs new memory.
    for (QString& cell : cells_) {
        if (cell.isDetached())
            cell.resize(0);
        else
            cell = QString();
    }
    record.numeric.assign(cells_.size(), false);
    std::size_t width = 0;
    int nextColumn = 0;
    while (!xml_.atEnd()) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token == QXmlStreamReader::StartElement && xml_.name() == u"c")
            readCell(nextColumn, width, record.numeric);
        else if (token == QXmlStreamReader::EndElement && xml_.name() == u"row")
            break;
    }
    record.numeric.resize(width);
    for (std::size_t i = 0; i < width; ++i)
        record.fields.push_back(cells_[i]);
}

void SheetRecords::readCell(int& nextColumn, std::size_t& width, std::vector<bool>& numeric) {
    const QXmlStreamAttributes attributes = xml_.attributes();
    const int named = ColumnOf(attributes.value(QLatin1String("r")));
    const int column = named >= 0 ? named : nextColumn;
    nextColumn = column + 1;
    const QStringView type = attributes.value(QLatin1String("t"));
    const bool inColumns = column < kMaxColumns;
    const auto at = static_cast<std::size_t>(column);
    if (inColumns && at >= cells_.size()) {
        cells_.resize(at + 1);
        numeric.resize(at + 1);
    }
    QString* text = inColumns ? &cells_[at] : nullptr;
    // A shared string's index is read here; any other value goes straight into the cell's text.
    QString& value = type == u"s" || text == nullptr ? value_ : *text;
    value.resize(0);
    bool hasValue = false;
    while (!xml_.atEnd()) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml_.name() == u"v") {
                hasValue = true;
                while (xml_.readNext() == QXmlStreamReader::Characters)
                    value += xml_.text();
                if (xml_.tokenType() == QXmlStreamReader::EndElement && xml_.name() == u"c")
                    break;
            } else if (xml_.name() == u"is") { // an inline string, whatever the type says
                value = ReadRichText(xml_, u"is");
                hasValue = false;
            }
        } else if (token == QXmlStreamReader::EndElement && xml_.name() == u"c") {
            break;
        }
    }
    if (text == nullptr)
        return;
    width = std::max(width, at + 1);
    if (type == u"s") {
        bool ok = false;
        const qsizetype index = QStringView(value_).trimmed().toLongLong(&ok);
        *text =
            ok && index >= 0 && index < sharedStrings_.size() ? sharedStrings_[index] : QString();
    }
    // Number cells have no type or "n"; "str" formula results, "b" booleans, "e" errors and "d"
    // dates are read as their text.
    numeric[at] = hasValue && (type.isEmpty() || type == u"n") && !text->isEmpty();
}

} // namespace market
