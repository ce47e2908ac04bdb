/*
 * Turns a zip archive into a keyword import. A workbook's first sheet is read through SheetRecords
 * and ImportRecords. Any other zip is searched for a delimited entry whose header names a term
 * column, with the localized search-console queries files tried first. ImportArchive returns
 * nullopt, with no message, for bytes that are not a zip. A refused archive gets a message that
 * names what it held.
 */
#include "import/ImportArchive.h"

#include "import/ImportRecords.h"
#include "import/WorkbookSheet.h"
#include "import/ZipArchive.h"

#include <QString>

#include <algorithm>

namespace market {

namespace {

// An entry of a search-console export is at most this large once unpacked.
constexpr std::size_t kMaxEntryBytes = 512u << 20;

// The queries file of the search console's export, in the languages of its interface.
constexpr std::u16string_view kQueriesFiles[] = {u"Queries.csv", u"Suchanfragen.csv",
                                                 u"Requ\u00eates.csv", u"Consultas.csv"};

// Keeps the text after the last slash; with no slash, lastIndexOf gives -1 and the whole path is
// kept.
QString BaseName(const std::string& entry) {
    const QString path = QString::fromStdString(entry);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Folder entries ending in '/' and anything under "__MACOSX/" are left out; rfind at position 0
// tests for the prefix.
bool IsDelimitedText(const std::string& entry) {
    const QString base = BaseName(entry);
    return !entry.empty() && entry.back() != '/' && entry.rfind("__MACOSX/", 0) != 0 &&
           (base.endsWith(u".csv", Qt::CaseInsensitive) ||
            base.endsWith(u".tsv", Qt::CaseInsensitive) ||
            base.endsWith(u".txt", Qt::CaseInsensitive));
}

bool IsQueriesFile(const std::string& entry) {
    // Normalized to form C so a name whose accent is stored as a separate combining mark still
    // matches the composed spelling in the list.
    const QString base = BaseName(entry).normalized(QString::NormalizationForm_C);
    return std::any_of(std::begin(kQueriesFiles), std::end(kQueriesFiles), [&](auto name) {
        return base.compare(QStringView(name), Qt::CaseInsensitive) == 0;
    });
}

// "Pages.csv, Countries.csv and 3 more", for messages.
std::string SomeNames(const std::vector<std::string>& names) {
    std::string out;
    std::size_t shown = 0;
    for (const std::string& name : names) {
        if (name.empty() || name.back() == '/')
            continue;
        // At most four names are listed, and a fifth name ends the text with " and more". A list
        // of only folders gives "nothing".
        if (shown == 4) {
            out += " and more";
            break;
        }
        out += (shown++ > 0 ? ", " : "") + name;
    }
    return out.empty() ? "nothing" : out;
}

TermImport ImportWorkbook(ZipArchive& archive, const std::string& name, ImportKind kind) {
    std::string error;
    const std::optional<WorkbookSheet> sheet = ReadFirstSheet(archive, error);
    if (!sheet)
        return RefusedImport(name + ": a workbook whose first sheet cannot be used: " + error);

    // The header is looked for among the first rows, as in delimited text.
    std::vector<HeaderRow> firstRows;
    {
        SheetRecords records(*sheet, nullptr);
        ImportRecord record;
        // Collects the rows up to kHeaderSearchLines and stops at the first record beyond them. A
        // record line of 0 after the loop is taken as a sheet that gave no record.
        while (records.next(record) && record.line <= kHeaderSearchLines) {
            HeaderRow row{record.line, {}};
            for (QStringView field : record.fields)
                row.fields.push_back(field.toString());
            firstRows.push_back(std::move(row));
        }
        if (firstRows.empty() && record.line == 0)
            return RefusedImport(name + ": a workbook whose first sheet \"" +
                                 sheet->name.toStdString() + "\" is empty");
    }
    // About one record per row, so the lists are sized once.
    std::size_t rows = 0;
    // Counts "<row" occurrences in the sheet XML as a size hint: three row elements give 3. Each
    // search resumes 4 characters past the last match.
    for (std::size_t at = sheet->xml.find("<row"); at != std::string::npos;
         at = sheet->xml.find("<row", at + 4))
        ++rows;
    if (rows == 0)
        return RefusedImport(name + ": a workbook whose first sheet \"" +
                             sheet->name.toStdString() + "\" is empty");
    std::optional<ImportLayout> layout = FindHeaderInRows(firstRows, kind);
    if (!layout) {
        // With no header found, column 1 is set as searchesColumn for keywords and as pagesColumn
        // for other kinds.
        layout = ImportLayout{};
        (kind == ImportKind::Keywords ? layout->searchesColumn : layout->pagesColumn) = 1;
    }
    std::string sheetError;
    // Each call opens a fresh reader over the same sheet. Every reader writes into sheetError,
    // which is appended to the report afterwards.
    const RecordsOpener open = [&]() -> std::unique_ptr<RecordSource> {
        return std::make_unique<SheetRecords>(*sheet, &sheetError);
    };
    TermImport out =
        ImportRecords(name, "workbook, sheet \"" + sheet->name.toStdString() + "\"", *layout, kind,
                      open, rows, [&] { return FirstHeaderLikeRow(firstRows); });
    if (!sheetError.empty())
        out.report += "; " + sheetError;
    return out;
}

TermImport ImportSearchConsoleZip(ZipArchive& archive, const std::string& name, ImportKind kind) {
    std::vector<std::string> candidates;
    for (const std::string& entry : archive.names())
        if (IsDelimitedText(entry))
            candidates.push_back(entry);
    // Queries files move to the front, and archive order is kept within both groups.
    std::stable_partition(candidates.begin(), candidates.end(), IsQueriesFile);
    for (const std::string& entry : candidates) {
        const std::optional<std::string> bytes = archive.read(entry, kMaxEntryBytes);
        if (!bytes) {
            // An unreadable queries file refuses the whole archive, while other unreadable entries
            // are skipped.
            if (IsQueriesFile(entry))
                return RefusedImport(name + ": " + archive.error());
            continue;
        }
        const DecodedText decoded = DecodeImportBytes(*bytes);
        // The first entry whose decoded text has a header for the kind is imported, and later
        // entries are not looked at.
        if (FindHeader(decoded.text, kind))
            return ImportText(decoded, name + ": " + entry, kind);
    }
    return RefusedImport(name + ": a zip archive without a keyword list: none of its files (" +
                         SomeNames(archive.names()) + ") has a header that names a term column (" +
                         TermColumnNames().toStdString() + ")");
}

} // namespace

std::optional<TermImport> ImportArchive(std::string_view bytes, const std::string& name,
                                        ImportKind kind) {
    if (!ZipArchive::LooksLikeZip(bytes))
        return std::nullopt;
    ZipArchive archive(bytes);
    if (!archive.isOpen())
        return RefusedImport(name + ": a damaged zip archive: " + archive.error());
    if (IsWorkbook(archive))
        return ImportWorkbook(archive, name, kind);
    return ImportSearchConsoleZip(archive, name, kind);
}

} // namespace market
