#include "import/TermImport.h"

#include "import/ImportDecoding.h"
#include "import/ImportFields.h"
#include "import/ImportFigures.h"
#include "import/ImportReport.h"
#include "import/ImportTerms.h"
#include "Market.h"
#include "MarketText.h"

#include <unordered_map>

namespace market {

namespace {

// One list of the file, each term once with its largest figure.
class FigureList {
public:
    void reserve(std::size_t terms) {
        figures_.reserve(terms);
        index_.reserve(terms);
    }
    void take(const std::string& term, long long value) {
        auto [it, inserted] = index_.emplace(MatchKey(term), figures_.size());
        if (inserted)
            figures_.push_back({term, value});
        else if (figures_[it->second].value < value)
            figures_[it->second].value = value;
    }
    std::vector<ImportedFigure> release() { return std::move(figures_); }
    std::size_t size() const { return figures_.size(); }

private:
    std::vector<ImportedFigure> figures_;
    std::unordered_map<std::string, std::size_t> index_; // MatchKey -> position
};

std::string Quoted(const QString& name) {
    std::string out = "\"";
    out += name.toStdString();
    out += '"';
    return out;
}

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

bool IsBlankRecord(const ImportRecord& record) {
    for (QStringView field : record.fields)
        if (!field.trimmed().isEmpty())
            return false;
    return true;
}

const char* MissingReason(FigureReading::Outcome outcome) {
    return outcome == FigureReading::Missing ? "no figure" : "figure does not read";
}

// Reads the records after the header into the file's lists.
struct FileImporter {
    explicit FileImporter(const ImportLayout& layout) : layout_(layout) {
        // The figure a line stands or falls by; a keyword file's page count is an extra.
        primary_ = layout.searchesColumn >= 0 ? layout.searchesColumn : layout.pagesColumn;
        extraPages_ = layout.searchesColumn >= 0 ? layout.pagesColumn : -1;
    }

    void read(QStringView text) {
        // About one term per line: room for them all up front spares the rehashing.
        const auto lines = static_cast<std::size_t>(text.count(u'\n')) + 1;
        (primary_ == layout_.searchesColumn ? searches_ : pages_).reserve(lines);
        RecordReader reader(text, layout_.separator);
        ImportRecord record;
        bool seenContent = false;
        while (reader.next(record)) {
            if (record.line <= layout_.headerLine)
                continue; // title lines and the header
            if (record.malformed) {
                skipped_.add("malformed quoting", record.line);
                seenContent = true;
                continue;
            }
            if (IsBlankRecord(record))
                continue;
            const bool first = !seenContent;
            seenContent = true;
            readRecord(record, first);
        }
    }

    const FigureList& primaryList() const {
        return primary_ == layout_.searchesColumn ? searches_ : pages_;
    }

    const ImportLayout& layout_;
    int primary_ = -1;
    int extraPages_ = -1;
    FigureList searches_;
    FigureList pages_;
    LineTally skipped_;
    LineTally pagesNotRead_; // lines taken whose extra page count did not read
    LineTally capped_;

    void readRecord(const ImportRecord& record, bool first) {
        const auto& fields = record.fields;
        const bool headerless = layout_.headerLine == 0;
        if (headerless && fields.size() != 2) {
            skipped_.add(fields.size() < 2 ? "no figure" : "more than two fields", record.line);
            return;
        }
        if (static_cast<int>(fields.size()) <= std::max(layout_.termColumn, primary_)) {
            skipped_.add("too few fields", record.line);
            return;
        }
        const FigureReading figure = ReadFigure(fields[primary_]);
        if (headerless && first && figure.outcome != FigureReading::Read)
            return; // the old lists' own header line, "term,searches"
        const std::string term = CleanTerm(fields[layout_.termColumn]);
        if (term.empty()) {
            skipped_.add("no term", record.line);
            return;
        }
        if (IsTotalLine(term)) {
            skipped_.add("total line", record.line);
            return;
        }
        if (figure.outcome != FigureReading::Read) {
            skipped_.add(MissingReason(figure.outcome), record.line);
            return;
        }
        take(primary_ == layout_.searchesColumn ? searches_ : pages_, term, figure, record.line);
        if (extraPages_ >= 0) {
            const FigureReading pages = extraPages_ < static_cast<int>(fields.size())
                                            ? ReadFigure(fields[extraPages_])
                                            : FigureReading{FigureReading::Missing};
            if (pages.outcome == FigureReading::Read)
                take(pages_, term, pages, record.line);
            else
                pagesNotRead_.add(MissingReason(pages.outcome), record.line);
        }
    }

    void take(FigureList& list, const std::string& term, const FigureReading& figure, int line) {
        if (figure.capped)
            capped_.add("", line);
        list.take(term, figure.value);
    }
};

} // namespace

TermImport ImportTermFile(std::string_view bytes, std::string_view fileName, ImportKind kind) {
    TermImport out;
    const std::string name(fileName);
    DecodedText decoded = DecodeImportBytes(bytes);

    ImportLayout layout;
    if (auto header = FindHeader(decoded.text, kind)) {
        layout = *header;
        if (layout.searchesColumn < 0 && layout.pagesColumn < 0) {
            const bool keywords = kind == ImportKind::Keywords;
            out.report = name + ": the header on line " + std::to_string(layout.headerLine) +
                         " names the term column " + Quoted(layout.termName) + " but no " +
                         (keywords ? "searches or pages column (searches: " +
                                         SearchesColumnNames().toStdString() + "; pages: "
                                   : std::string("pages column (")) +
                         PagesColumnNames().toStdString() + ")";
            return out;
        }
    } else {
        layout = HeaderlessLayout(decoded.text, kind);
    }

    FileImporter importer(layout);
    importer.read(decoded.text);
    decoded.text = QString(); // the text is no longer needed; the figures are

    std::string summary = name + ": " + decoded.encoding +
                          (decoded.guessed ? " (not valid UTF-8)" : "") + ", " +
                          SeparatorName(layout.separator.unicode()) + ", " + ColumnsUsed(layout);
    // Lines stand or fall by their first figure, so its list holds every term taken.
    const std::size_t terms = importer.primaryList().size();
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

    if (terms == 0) {
        out.report = name + ": no usable line (" + summary.substr(name.size() + 2) + ")" + details;
        return out;
    }
    out.ok = true;
    out.report = summary + ": " + CountOf(static_cast<long long>(terms), "term", "terms") + details;
    out.searches = importer.searches_.release();
    out.pages = importer.pages_.release();
    return out;
}

} // namespace market
