/*
 * Turns a term file's bytes into a searches list, a pages list, planner months and a one-line
 * report. ImportTermFile hands archives to ImportArchive, refuses known binary formats and text
 * dense with control characters, and passes the rest to ImportText. ImportText finds a header or
 * falls back to a headerless two-column layout, then gives ImportRecords an opener that yields a
 * fresh reader over the text. ReadRecords runs a FileImporter once with the decimal mark unknown,
 * and again under the mark the file's cells voted for when the first pass read some figure that
 * rests on it. FileImporter fills the lists and tallies skipped, page-less and capped lines, which
 * Details and NoHeaderMessage turn into the report.
 */
#include "import/TermImport.h"

#include "RequestShape.h"
#include "import/ImportArchive.h"
#include "import/ImportRecords.h"

#include "Market.h"
#include "MarketText.h"
#include "import/ImportDecoding.h"
#include "import/ImportFields.h"
#include "import/ImportFigures.h"
#include "import/ImportReport.h"
#include "import/ImportTerms.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace market {

namespace {

// One list of the file, each term once with its largest figure.
class FigureList {
public:
    // Both containers are sized once from the line estimate, so neither regrows while a file is
    // read.
    void reserve(std::size_t terms) {
        figures_.reserve(terms);
        index_.reserve(terms);
    }
    void take(const std::string& term, long long value) {
        // Terms are merged by their MatchKey, not their text: a second spelling with the same key
        // only raises the figure, so the first spelling and its first-line position are kept.
        auto [it, inserted] = index_.emplace(MatchKey(term), figures_.size());
        if (inserted)
            figures_.push_back({term, value});
        else if (figures_[it->second].value < value)
            figures_[it->second].value = value;
    }
    // Moves the figures out; ImportRecords calls this once per list, after all reading is done.
    std::vector<ImportedFigure> release() { return std::move(figures_); }
    std::size_t size() const { return figures_.size(); }

private:
    std::vector<ImportedFigure> figures_;
    std::unordered_map<std::string, std::size_t> index_; // MatchKey -> position
};

// Wraps a header name in double quotes for the report; quotes inside the name are left as they
// are.
std::string Quoted(const QString& name) {
    std::string out = "\"";
    out += name.toStdString();
    out += '"';
    return out;
}

// A headerless layout is described by its fixed positions, naming column 2 searches when a
// searches column is set and pages otherwise; a header layout names the term column and each
// figure column it has.
std::string ColumnsUsed(const ImportLayout& layout) {
    if (layout.headerLine == 0)
        return std::string("no header, term column 1, ") +
               (layout.searchesColumn >= 0 ? "searches" : "pages") + " column 2";
    std::string out = "term " + Quoted(layout.termName);
    if (layout.searchesColumn >= 0)
        out += ", searches " + Quoted(layout.searchesName);
    if (layout.pagesColumn >= 0)
        out += ", pages " + Quoted(layout.pagesName);
    return out;
}

// A record with no fields, or only whitespace fields, is blank: it is neither skipped nor counted
// as content.
bool IsBlankRecord(const ImportRecord& record) {
    for (QStringView field : record.fields)
        if (!field.trimmed().isEmpty())
            return false;
    return true;
}

// Only called for a reading that is not Read; Unreadable and any other outcome fall to the default
// text.
const char* MissingReason(FigureReading::Outcome outcome) {
    switch (outcome) {
    case FigureReading::Missing:
        return "no figure";
    case FigureReading::Ambiguous:
        return "figure ambiguous";
    default:
        return "figure does not read";
    }
}

// Whether a cell may show a decimal mark at all: a figure with a "." or "," in it. Most cells
// are words, which this turns away at their first character.
bool MayShowMark(QStringView cell) {
    // Trimming first lets a leading blank pass: "1.5" and "12,000" may show a mark, while "v1.5"
    // and "-1,5" are turned away at their first character.
    const QStringView text = cell.trimmed();
    return !text.isEmpty() && text[0].isDigit() && (text.contains(u'.') || text.contains(u','));
}

// How often the file's cells show each decimal mark.
struct MarkVotes {
    // A file's first figures tell its mark as well as all of them would.
    static constexpr long long kEnough = 10'000;
    long long dot = 0;
    long long comma = 0;

    // Only Dot and Comma are votes; any other shown mark leaves both counts unchanged.
    void count(DecimalMark shown) {
        if (shown == DecimalMark::Dot)
            ++dot;
        else if (shown == DecimalMark::Comma)
            ++comma;
    }
    // A tie, including a file with no votes at all, gives Unknown, and so no second reading.
    DecimalMark winner() const {
        if (dot == comma)
            return DecimalMark::Unknown;
        return dot > comma ? DecimalMark::Dot : DecimalMark::Comma;
    }
};

// Reads the records after the header into the file's lists.
struct FileImporter {
    // With both columns, searches is primary and pages the extra; with only pages, pages is
    // primary and there is no extra.
    FileImporter(const ImportLayout& layout, DecimalMark mark) : layout_(layout), mark_(mark) {
        // The figure a line stands or falls by; a keyword file's page count is an extra.
        primary_ = layout.searchesColumn >= 0 ? layout.searchesColumn : layout.pagesColumn;
        extraPages_ = layout.searchesColumn >= 0 ? layout.pagesColumn : -1;
    }

    // Lines: about how many records there are, so the lists are sized once.
    void read(RecordSource& reader, std::size_t lines) {
        (primary_ == layout_.searchesColumn ? searches_ : pages_).reserve(lines);
        ImportRecord record;
        bool seenContent = false;
        while (reader.next(record)) {
            // Reading restarts at the first record, so every pass skips the same title and header
            // lines.
            if (record.line <= layout_.headerLine)
                continue; // title lines and the header
            // A malformed line counts as content, so the line after it is no longer the first one
            // and cannot be dropped as the old lists' header.
            if (record.malformed) {
                skipped_.add("malformed quoting", record.line);
                seenContent = true;
                ++contentLines_;
                continue;
            }
            if (IsBlankRecord(record))
                continue;
            // Votes are gathered only until kEnough cells have shown a mark; numeric cells are
            // left out because readFigure reads them with ReadNumberCell, not by a mark.
            if (votes_.dot + votes_.comma < MarkVotes::kEnough)
                for (std::size_t i = 0; i < record.fields.size(); ++i)
                    if (!record.isNumeric(i) && MayShowMark(record.fields[i]))
                        votes_.count(ReadFigure(record.fields[i]).shows);
            // First holds only for the first content line after the header, which readRecord may
            // drop as a headerless list's own header.
            const bool first = !seenContent;
            seenContent = true;
            ++contentLines_;
            readRecord(record, first);
        }
    }

    // Every taken line enters the primary list, so its size is the number of distinct terms.
    const FigureList& primaryList() const {
        return primary_ == layout_.searchesColumn ? searches_ : pages_;
    }

    // Whether a second reading under the decimal mark the whole file shows would read some
    // figure otherwise: a figure read before the file had shown its mark.
    bool wantsSecondReading() const {
        // The second reading is built with a known mark, so it never asks for a third.
        if (mark_ != DecimalMark::Unknown)
            return false;
        const DecimalMark shown = votes_.winner();
        // A comma winner matters when any figure depended on the mark, a dot winner only when some
        // figure was left ambiguous.
        return (shown == DecimalMark::Comma && sawDependentFigure_) ||
               (shown == DecimalMark::Dot && sawAmbiguousFigure_);
    }

    FigureReading readFigure(const ImportRecord& record, int column) {
        // A column past the record's last field gives Missing, as for a sheet row whose trailing
        // cells were left out.
        if (column >= static_cast<int>(record.fields.size()))
            return {FigureReading::Missing};
        // Numeric cells do not depend on the mark and leave both flags untouched.
        if (record.isNumeric(static_cast<std::size_t>(column)))
            return ReadNumberCell(record.fields[column]);
        const FigureReading figure = ReadFigure(record.fields[column], mark_);
        // These flags only ever turn on; wantsSecondReading reads them after the pass.
        sawDependentFigure_ = sawDependentFigure_ || figure.dependsOnMark;
        sawAmbiguousFigure_ = sawAmbiguousFigure_ || figure.outcome == FigureReading::Ambiguous;
        return figure;
    }

    const ImportLayout& layout_;
    DecimalMark mark_;
    MarkVotes votes_;
    bool sawDependentFigure_ = false;
    bool sawAmbiguousFigure_ = false;
    int primary_ = -1;
    int extraPages_ = -1;
    FigureList searches_;
    FigureList pages_;
    std::vector<std::pair<std::string, MonthlySearches>> months_;
    std::unordered_set<std::string> monthsSeen_; // MatchKey
    LineTally skipped_;
    LineTally pagesNotRead_; // lines taken whose extra page count did not read
    LineTally capped_;
    int contentLines_ = 0; // lines after the header that are not blank
    int takenLines_ = 0;

    // A file without a header whose lines nearly all fail is no list of terms and figures.
    bool mostlySkipped() const {
        // With 20 content lines, 18 skipped gives 180 >= 180, so the file counts as mostly
        // skipped, while 17 skipped does not; a file with no taken line counts as mostly skipped.
        return takenLines_ == 0 || skipped_.count() * 10 >= contentLines_ * 9;
    }

    void readRecord(const ImportRecord& record, bool first) {
        const auto& fields = record.fields;
        const bool headerless = layout_.headerLine == 0;
        // Without a header only two-field lines are read: fewer is tallied as no figure, more by
        // its own reason.
        if (headerless && fields.size() != 2) {
            skipped_.add(fields.size() < 2 ? "no figure" : "more than two fields", record.line);
            return;
        }
        // A line too short for the primary column still goes on when its trailing cells were left
        // out, and readFigure then gives Missing.
        if (static_cast<int>(fields.size()) <= layout_.termColumn ||
            (static_cast<int>(fields.size()) <= primary_ && !record.trailingCellsLeftOut)) {
            skipped_.add("too few fields", record.line);
            return;
        }
        const FigureReading figure = readFigure(record, primary_);
        // Only the first content line of a headerless file is dropped this way, and it leaves the
        // content count so mostlySkipped does not weigh it.
        if (headerless && first &&
            (figure.outcome == FigureReading::Missing ||
             figure.outcome == FigureReading::Unreadable)) {
            --contentLines_;
            return; // the old lists' own header line, "term,searches"
        }
        // The term is checked before the figure's outcome, so a line with both a bad term and a
        // bad figure is tallied by its term.
        const std::string term = CleanTerm(fields[layout_.termColumn]);
        if (term.empty()) {
            skipped_.add("no term", record.line);
            return;
        }
        if (IsTotalLine(term)) {
            skipped_.add("total line", record.line);
            return;
        }
        if (!HasWord(term)) {
            skipped_.add("term has no word", record.line);
            return;
        }
        if (!TermFitsInRequest(term)) {
            skipped_.add("term too long", record.line);
            return;
        }
        if (figure.outcome != FigureReading::Read) {
            skipped_.add(MissingReason(figure.outcome), record.line);
            return;
        }
        // takenLines_ counts lines, while the list merges repeated terms, so 5 lines of one term
        // give 5 taken lines and 1 term.
        take(primary_ == layout_.searchesColumn ? searches_ : pages_, term, figure, record.line);
        ++takenLines_;
        // Monthly columns are read only when searches is the primary figure.
        if (!layout_.monthColumns.empty() && primary_ == layout_.searchesColumn)
            takeMonths(record, term);
        // A page count that does not read never costs the line its searches; it is tallied on its
        // own.
        if (extraPages_ >= 0) {
            const FigureReading pages = readFigure(record, extraPages_);
            if (pages.outcome == FigureReading::Read)
                take(pages_, term, pages, record.line);
            else
                pagesNotRead_.add(MissingReason(pages.outcome), record.line);
        }
    }

    // The monthly columns of a planner export; only files that have them pay for the copy.
    void takeMonths(const ImportRecord& record, const std::string& term) {
        // Only the first line of a term gives its months; a later line of that term, even with
        // larger searches, is not read for months.
        if (!monthsSeen_.insert(MatchKey(term)).second)
            return;
        // ReadPlannerMonths takes a QStringList, so the record's views are copied into owned
        // strings.
        QStringList row;
        row.reserve(static_cast<qsizetype>(record.fields.size()));
        for (QStringView field : record.fields)
            row.append(field.toString());
        MonthlySearches months = ReadPlannerMonths(layout_.monthColumns, row, mark_);
        if (!months.empty())
            months_.emplace_back(term, std::move(months));
    }

    void take(FigureList& list, const std::string& term, const FigureReading& figure, int line) {
        if (figure.capped)
            capped_.add("", line);
        list.take(term, figure.value);
    }
};

// The file's records read into its lists: a first reading, and a second one when the file's
// figures showed their decimal mark only after some figure that rests on it.
std::unique_ptr<FileImporter> ReadRecords(const ImportLayout& layout, const RecordsOpener& open,
                                          std::size_t lines) {
    auto importer = std::make_unique<FileImporter>(layout, DecimalMark::Unknown);
    // The opener is called again for the second pass, since the first source has been read to its
    // end.
    importer->read(*open(), lines);
    if (importer->wantsSecondReading()) {
        const DecimalMark mark = importer->votes_.winner();
        // The new importer replaces the first with all of its lists and tallies; nothing from the
        // first pass is kept.
        importer = std::make_unique<FileImporter>(layout, mark);
        importer->read(*open(), lines);
    }
    return importer;
}

std::string Details(const FileImporter& importer) {
    std::string details;
    if (importer.skipped_.count() > 0)
        details += "; skipped " + ThousandsSeparated(importer.skipped_.count()) + " (" +
                   importer.skipped_.summary() + ")";
    if (importer.pagesNotRead_.count() > 0)
        details += "; no page count on " +
                   CountOf(importer.pagesNotRead_.count(), "line", "lines") + " (" +
                   importer.pagesNotRead_.summary() + ")";
    if (importer.capped_.count() > 0)
        details += "; " + CountOf(importer.capped_.count(), "figure", "figures") + " cut to " +
                   ThousandsSeparated(Market::kMaxCount) + " (" + importer.capped_.summary() + ")";
    return details;
}

// Blank fields are dropped; each remaining one is cut to 40 characters, then its blanks folded,
// quoted, and joined with ", ".
std::string QuotedFields(const QStringList& fields) {
    std::string out;
    for (const QString& field : fields) {
        const QString trimmed = field.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!out.empty())
            out += ", ";
        out += Quoted(trimmed.left(40).simplified());
    }
    return out;
}

// Why a file without a header cannot be used: what a header would have named, the line that
// looks like one, and what reading the file as a plain two-column list gave.
std::string NoHeaderMessage(const std::string& name, const std::string& format,
                            const ImportLayout& layout, const FileImporter& importer,
                            const std::optional<HeaderRow>& headerLike) {
    std::string out = name + ": no header in the first " + std::to_string(kHeaderSearchLines) +
                      " lines names a term column (" + TermColumnNames().toStdString() + ")";
    if (headerLike)
        out += "; line " + std::to_string(headerLike->line) +
               " looks like a header: " + QuotedFields(headerLike->fields);
    // Terms are distinct terms while contentLines_ counts lines, so "3 terms from 50 lines" shows
    // how little of the file read.
    const std::size_t terms = importer.primaryList().size();
    out += "; as a list of term," + std::string(layout.searchesColumn >= 0 ? "searches" : "pages") +
           " lines (" + format + ") it gives " +
           (terms == 0 ? std::string("no term")
                       : CountOf(static_cast<long long>(terms), "term", "terms") + " from " +
                             CountOf(importer.contentLines_, "line", "lines"));
    return out + Details(importer);
}

} // namespace

// ok stays false and the lists stay empty; only the report is set.
TermImport RefusedImport(std::string report) {
    TermImport out;
    out.report = std::move(report);
    return out;
}

TermImport ImportRecords(const std::string& name, const std::string& format,
                         const ImportLayout& layout, ImportKind kind, const RecordsOpener& open,
                         std::size_t lines,
                         const std::function<std::optional<HeaderRow>()>& headerLike) {
    TermImport out;
    // A header naming a term column but no figure column is refused before any record is read; a
    // pages import is offered only the pages column names.
    if (layout.headerLine > 0 && layout.searchesColumn < 0 && layout.pagesColumn < 0) {
        const bool keywords = kind == ImportKind::Keywords;
        out.report = name + ": the header on line " + std::to_string(layout.headerLine) +
                     " names the term column " + Quoted(layout.termName) + " but no " +
                     (keywords ? "searches or pages column (searches: " +
                                     SearchesColumnNames().toStdString() + "; pages: "
                               : std::string("pages column (")) +
                     PagesColumnNames().toStdString() + ")";
        return out;
    }

    const std::unique_ptr<FileImporter> importer = ReadRecords(layout, open, lines);
    const std::string summary = name + ": " + format + ", " + ColumnsUsed(layout);
    // Lines stand or fall by their first figure, so its list holds every term taken.
    const std::size_t terms = importer->primaryList().size();
    // Only headerless files with some content are judged by mostlySkipped; one with no content at
    // all falls through to the no-usable-line report.
    if (layout.headerLine == 0 && importer->contentLines_ > 0 && importer->mostlySkipped()) {
        // headerLike is called only here, so other paths never search for a header-like line.
        out.report = NoHeaderMessage(name, format, layout, *importer, headerLike());
        return out;
    }
    if (terms == 0) {
        // The substr drops the leading "name: " of summary, so the file's name appears once at the
        // front.
        out.report = name + ": no usable line (" + summary.substr(name.size() + 2) + ")" +
                     Details(*importer);
        return out;
    }
    out.ok = true;
    out.report = summary + ": " + CountOf(static_cast<long long>(terms), "term", "terms") +
                 Details(*importer);
    // These lists are moved out only on success; a refused file's report comes with empty lists.
    out.searches = importer->searches_.release();
    out.pages = importer->pages_.release();
    out.months = std::move(importer->months_);
    return out;
}

TermImport ImportTermFile(std::string_view bytes, std::string_view fileName, ImportKind kind) {
    const std::string name(fileName);
    // An archive that ImportArchive answers for returns its import as it stands; otherwise the
    // bytes are read as one file.
    if (std::optional<TermImport> archived = ImportArchive(bytes, name, kind))
        return std::move(*archived);
    if (std::optional<std::string> format = KnownBinaryFormat(bytes))
        return RefusedImport(name + ": " + *format + ", not a keyword list");

    DecodedText decoded = DecodeImportBytes(bytes);
    // The percentage rounds up and stops at 100: 95 per thousand gives (95 + 9) / 10 = 10%, and
    // 1000 gives 100%.
    if (const int perThousand = ControlCharactersPerThousand(decoded.text);
        perThousand > kBinaryControlsPerThousand)
        return RefusedImport(
            name + ": binary data, not a keyword list (NUL or control characters make " +
            std::to_string(std::min(100, (perThousand + 9) / 10)) + "% of its text)");
    return ImportText(decoded, name, kind);
}

TermImport ImportText(const DecodedText& decoded, const std::string& name, ImportKind kind) {
    std::optional<ImportLayout> header = FindHeader(decoded.text, kind);
    // Without a header the layout is the plain two-column one HeaderlessLayout gives for this text
    // and kind.
    const ImportLayout layout = header ? *header : HeaderlessLayout(decoded.text, kind);
    const std::string format = decoded.encoding + (decoded.guessed ? " (not valid UTF-8)" : "") +
                               ", " + SeparatorName(layout.separator.unicode());
    const QStringView text = decoded.text;
    // The opener and the header-like callback capture locals by reference, so they are used only
    // within the ImportRecords call below; each call of the opener starts a new reader at the
    // text's start.
    const RecordsOpener open = [&]() -> std::unique_ptr<RecordSource> {
        return std::make_unique<RecordReader>(text, layout.separator);
    };
    // About one term per line: room for them all up front spares the rehashing.
    const auto lines = static_cast<std::size_t>(text.count(u'\n')) + 1;
    return ImportRecords(name, format, layout, kind, open, lines,
                         [&] { return FirstHeaderLikeLine(text); });
}

} // namespace market
