/*
 * Finds the header line of a keyword or supply import file by matching its fields against a table
 * of column names kept per role, and turns that line into an ImportLayout. FindHeader splits the
 * first kHeaderSearchLines lines three times with RecordReader (by tab, semicolon and comma) and
 * hands the first line that names a term column to LayoutFromHeader. FindHeaderInRows does the
 * same over rows a workbook has already split. FirstHeaderLikeLine and FirstHeaderLikeRow pick out
 * a line that only looks like a header, for an error message. HeaderlessLayout gives the
 * two-column meaning used when no header is found.
 */
#include "import/ImportHeader.h"

#include "import/ImportFields.h"
#include "import/ImportFigures.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace market {

namespace {

// The three roles a header field can name; kColumnNames groups its names by these roles.
enum class ColumnRole { Term, Searches, Pages };

// Name points to a UTF-16 string literal in static storage, so the table needs no allocation.
struct ColumnName {
    ColumnRole role;
    const char16_t* name;
};

// The column names keyword tools write, in the languages of their interfaces: one line each.
// Within a role, the order here is the order of the error messages.
constexpr ColumnName kColumnNames[] = {
    {ColumnRole::Term, u"Keyword"},
    {ColumnRole::Term, u"Keywords"},
    {ColumnRole::Term, u"Keyword (by relevance)"},
    {ColumnRole::Term, u"Query"},
    {ColumnRole::Term, u"Top queries"},
    {ColumnRole::Term, u"Search term"},
    {ColumnRole::Term, u"Search query"},
    {ColumnRole::Term, u"Term"},
    {ColumnRole::Term, u"Suchbegriff"},             // German
    {ColumnRole::Term, u"Keyword (nach Relevanz)"}, // German keyword planner
    {ColumnRole::Term, u"Suchanfrage"},             // German search console
    {ColumnRole::Term, u"H\u00e4ufigste Suchanfragen"},
    {ColumnRole::Term, u"Mot cl\u00e9"}, // French
    {ColumnRole::Term, u"Mot-cl\u00e9"},
    {ColumnRole::Term, u"Mots cl\u00e9s"},
    {ColumnRole::Term, u"Requ\u00eate"},
    {ColumnRole::Term, u"Requ\u00eates les plus fr\u00e9quentes"},
    {ColumnRole::Term, u"Palabra clave"}, // Spanish
    {ColumnRole::Term, u"Palabras clave"},
    {ColumnRole::Term, u"Consulta"},
    {ColumnRole::Term, u"Consultas principales"},

    {ColumnRole::Searches, u"Avg. monthly searches"},
    {ColumnRole::Searches, u"Search volume"},
    {ColumnRole::Searches, u"Volume"},
    {ColumnRole::Searches, u"Monthly searches"},
    {ColumnRole::Searches, u"Searches"},
    {ColumnRole::Searches, u"Impressions"},
    {ColumnRole::Searches, u"Global volume"},
    {ColumnRole::Searches, u"Monthly Volume"},
    {ColumnRole::Searches, u"Min Volume"}, // beside "Max Volume": the lower bound counts
    {ColumnRole::Searches, u"Impr."},
    {ColumnRole::Searches, u"Keyword Volume"},
    {ColumnRole::Searches, u"Suchvolumen"}, // German
    {ColumnRole::Searches, u"Durchschn. Suchanfragen pro Monat"},
    {ColumnRole::Searches, u"Impressionen"},
    {ColumnRole::Searches, u"Volume de recherche"}, // French
    {ColumnRole::Searches, u"Moy. des recherches mensuelles"},
    {ColumnRole::Searches, u"Volumen de b\u00fasqueda"}, // Spanish
    {ColumnRole::Searches, u"Promedio de b\u00fasquedas mensuales"},
    {ColumnRole::Searches, u"Impresiones"},

    {ColumnRole::Pages, u"Number of results"},
    {ColumnRole::Pages, u"Results"},
    {ColumnRole::Pages, u"Pages"},
    {ColumnRole::Pages, u"Total results"},
    {ColumnRole::Pages, u"Anzahl der Ergebnisse"}, // German
    {ColumnRole::Pages, u"Ergebnisse"},
    {ColumnRole::Pages, u"Nombre de r\u00e9sultats"}, // French
    {ColumnRole::Pages, u"R\u00e9sultats"},
    {ColumnRole::Pages, u"N\u00famero de resultados"}, // Spanish
    {ColumnRole::Pages, u"Resultados"},
};

// Compared trimmed, in any letter case, with accents composed as the table writes them.
bool NameIs(QStringView name, ColumnRole role) {
    // Normalizing is skipped for plain ASCII names, so most headers are compared without building
    // a QString. Composed owns the NFC text that trimmed then views, so it must outlive the loop
    // below. For example, "Requête" written as "e" plus a combining circumflex becomes the single
    // U+00EA that the table holds.
    QStringView trimmed = name.trimmed();
    QString composed;
    for (QChar c : trimmed)
        if (c.unicode() >= 0x80) {
            composed = trimmed.toString().normalized(QString::NormalizationForm_C);
            trimmed = composed;
            break;
        }
    // A linear scan over the whole table; only entries of the asked role count, and letter case is
    // ignored.
    for (const ColumnName& column : kColumnNames)
        if (column.role == role &&
            trimmed.compare(QStringView(column.name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Builds, for example, "\"Term\"" joined by ", " with the other names in table order, which is why
// the table's order sets the order of the error messages.
QString NameList(ColumnRole role) {
    QString out;
    for (const ColumnName& column : kColumnNames) {
        if (column.role != role)
            continue;
        if (!out.isEmpty())
            out += u", ";
        out += u'"' + QString::fromUtf16(column.name) + u'"';
    }
    return out;
}

// The fields of each record that begins within the first lines, by line.
std::map<int, QStringList> FirstRecords(QStringView text, QChar separator, int lines) {
    // Keyed by the line on which each record begins. Reading stops at the first record that begins
    // past Lines, and malformed records are left out. toString copies each field into an owned
    // QString.
    std::map<int, QStringList> out;
    RecordReader reader(text, separator);
    ImportRecord record;
    while (reader.next(record) && record.line <= lines) {
        if (record.malformed)
            continue;
        QStringList& fields = out[record.line];
        for (QStringView field : record.fields)
            fields.push_back(field.toString());
    }
    return out;
}

// Index of the first field the predicate accepts, or -1 when none does.
int FirstColumn(const QStringList& fields, bool (*matches)(QStringView)) {
    for (int i = 0; i < fields.size(); ++i)
        if (matches(fields[i]))
            return i;
    return -1;
}

} // namespace

bool IsTermColumnName(QStringView name) {
    return NameIs(name, ColumnRole::Term);
}
bool IsSearchesColumnName(QStringView name) {
    return NameIs(name, ColumnRole::Searches);
}
bool IsPagesColumnName(QStringView name) {
    return NameIs(name, ColumnRole::Pages);
}
QString TermColumnNames() {
    return NameList(ColumnRole::Term);
}
QString SearchesColumnNames() {
    return NameList(ColumnRole::Searches);
}
QString PagesColumnNames() {
    return NameList(ColumnRole::Pages);
}

// Expects fields to hold a term column, since termColumn indexes fields directly; both FindHeader
// and FindHeaderInRows check this before calling.
ImportLayout LayoutFromHeader(const QStringList& fields, int line, ImportKind kind) {
    ImportLayout layout;
    layout.headerLine = line;
    layout.termColumn = FirstColumn(fields, IsTermColumnName);
    layout.termName = fields[layout.termColumn].trimmed();
    // Only a Keywords layout looks for searches and monthly columns; a Supply layout keeps
    // searchesColumn at -1. Pages are looked for in either kind.
    if (kind == ImportKind::Keywords) {
        layout.searchesColumn = FirstColumn(fields, IsSearchesColumnName);
        if (layout.searchesColumn >= 0)
            layout.searchesName = fields[layout.searchesColumn].trimmed();
        layout.monthColumns = FindPlannerMonthColumns(fields);
    }
    layout.pagesColumn = FirstColumn(fields, IsPagesColumnName);
    if (layout.pagesColumn >= 0)
        layout.pagesName = fields[layout.pagesColumn].trimmed();
    return layout;
}

std::optional<ImportLayout> FindHeader(QStringView text, ImportKind kind) {
    // The order here indexes bySeparator and settles ties: with equally many fields, the earlier
    // separator (tab, then semicolon, then comma) wins because the comparison below is strict.
    const QChar separators[] = {u'\t', u';', u','};
    std::map<int, QStringList> bySeparator[3];
    for (int i = 0; i < 3; ++i)
        bySeparator[i] = FirstRecords(text, separators[i], kHeaderSearchLines);

    // The earliest qualifying line wins, whatever the field count of later lines. For
    // "Keyword\tSearch volume", only the tab split names a term, since the other two splits leave
    // a single field that matches no name.
    for (int line = 1; line <= kHeaderSearchLines; ++line) {
        int best = -1;
        qsizetype bestFields = 0;
        for (int i = 0; i < 3; ++i) {
            auto it = bySeparator[i].find(line);
            if (it == bySeparator[i].end() || FirstColumn(it->second, IsTermColumnName) < 0)
                continue;
            if (it->second.size() > bestFields) {
                best = i;
                bestFields = it->second.size();
            }
        }
        if (best < 0)
            continue;
        ImportLayout layout = LayoutFromHeader(bySeparator[best][line], line, kind);
        // The separator is the one whose split won, so that the data lines are read the same way.
        layout.separator = separators[best];
        return layout;
    }
    return std::nullopt;
}

// Rows come already split, so separator keeps its default; the first row within the search limit
// that names a term column wins.
std::optional<ImportLayout> FindHeaderInRows(const std::vector<HeaderRow>& rows, ImportKind kind) {
    for (const HeaderRow& row : rows)
        if (row.line <= kHeaderSearchLines && FirstColumn(row.fields, IsTermColumnName) >= 0)
            return LayoutFromHeader(row.fields, row.line, kind);
    return std::nullopt;
}

// Rows are taken to be in line order: the loop stops at the first row past the limit. A row
// qualifies when at least two non-blank fields contain a letter and no field reads as a figure.
// "Keyword,Clicks" qualifies, "apple,1200" does not, and "10K" contains a letter yet still counts
// as a figure, which disqualifies its row.
std::optional<HeaderRow> FirstHeaderLikeRow(const std::vector<HeaderRow>& rows) {
    for (const HeaderRow& row : rows) {
        if (row.line > kHeaderSearchLines)
            break;
        int named = 0;
        bool figure = false;
        for (const QString& field : row.fields) {
            const QStringView trimmed = QStringView(field).trimmed();
            if (trimmed.isEmpty())
                continue;
            const FigureReading reading = ReadFigure(trimmed);
            figure = figure || reading.outcome == FigureReading::Read ||
                     reading.outcome == FigureReading::Ambiguous;
            if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isLetter(); }))
                ++named;
        }
        if (named >= 2 && !figure)
            return row;
    }
    return std::nullopt;
}

// Builds rows like a workbook's so that FirstHeaderLikeRow can judge delimited text too.
std::optional<HeaderRow> FirstHeaderLikeLine(QStringView text) {
    const QChar separators[] = {u'\t', u';', u','};
    std::map<int, QStringList> bySeparator[3];
    for (int i = 0; i < 3; ++i)
        bySeparator[i] = FirstRecords(text, separators[i], kHeaderSearchLines);
    // Each line as the separator that splits it into the most fields has it.
    std::vector<HeaderRow> rows;
    for (int line = 1; line <= kHeaderSearchLines; ++line) {
        // With equal field counts, the first separator in array order (tab) keeps the line,
        // because the comparison is strict.
        const QStringList* best = nullptr;
        for (const auto& lines : bySeparator)
            if (auto it = lines.find(line);
                it != lines.end() && (best == nullptr || it->second.size() > best->size()))
                best = &it->second;
        if (best != nullptr)
            rows.push_back({line, *best});
    }
    return FirstHeaderLikeRow(rows);
}

// Term in column 0 and the figure in column 1, as searches for Keywords or pages for Supply.
ImportLayout HeaderlessLayout(QStringView text, ImportKind kind) {
    ImportLayout layout;
    layout.termColumn = 0;
    (kind == ImportKind::Keywords ? layout.searchesColumn : layout.pagesColumn) = 1;
    // Each separator is judged by the first record that is neither malformed nor blank: exactly
    // two fields take this separator, and anything else moves on to the next one. "apple\t1200"
    // gives one field by comma and two by tab, so tab is taken. When no separator gives two
    // fields, the default comma stays.
    for (QChar separator : {QChar(u','), QChar(u'\t'), QChar(u';')}) {
        RecordReader reader(text, separator);
        ImportRecord record;
        while (reader.next(record)) {
            // A blank line reads as one empty field and is skipped.
            const bool blank = record.fields.size() == 1 && record.fields[0].trimmed().isEmpty();
            if (record.malformed || blank)
                continue;
            if (record.fields.size() == 2) {
                layout.separator = separator;
                return layout;
            }
            break;
        }
    }
    return layout;
}

} // namespace market
