#include "import/ImportHeader.h"

#include "import/ImportFields.h"

#include <QStringList>

#include <array>
#include <map>

namespace market {

namespace {

constexpr std::array<const char16_t*, 7> kTermNames = {
    u"Keyword", u"Keywords", u"Query", u"Top queries", u"Search term", u"Search query", u"Term"};
constexpr std::array<const char16_t*, 7> kSearchesNames = {
    u"Avg. monthly searches", u"Search volume", u"Volume", u"Monthly searches", u"Searches",
    u"Impressions",           u"Global volume"};
constexpr std::array<const char16_t*, 4> kPagesNames = {u"Number of results", u"Results", u"Pages",
                                                        u"Total results"};

template <std::size_t N>
bool NameIn(QStringView name, const std::array<const char16_t*, N>& names) {
    const QStringView trimmed = name.trimmed();
    for (const char16_t* candidate : names)
        if (trimmed.compare(QStringView(candidate), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

template <std::size_t N> QString NameList(const std::array<const char16_t*, N>& names) {
    QString out;
    for (const char16_t* name : names) {
        if (!out.isEmpty())
            out += u", ";
        out += u'"' + QString::fromUtf16(name) + u'"';
    }
    return out;
}

// The fields of each record that begins within the first lines, by line.
std::map<int, QStringList> FirstRecords(QStringView text, QChar separator, int lines) {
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

int FirstColumn(const QStringList& fields, bool (*matches)(QStringView)) {
    for (int i = 0; i < fields.size(); ++i)
        if (matches(fields[i]))
            return i;
    return -1;
}

} // namespace

bool IsTermColumnName(QStringView name) {
    return NameIn(name, kTermNames);
}
bool IsSearchesColumnName(QStringView name) {
    return NameIn(name, kSearchesNames);
}
bool IsPagesColumnName(QStringView name) {
    return NameIn(name, kPagesNames);
}
QString SearchesColumnNames() {
    return NameList(kSearchesNames);
}
QString PagesColumnNames() {
    return NameList(kPagesNames);
}

std::optional<ImportLayout> FindHeader(QStringView text, ImportKind kind) {
    const QChar separators[] = {u'\t', u';', u','};
    std::map<int, QStringList> bySeparator[3];
    for (int i = 0; i < 3; ++i)
        bySeparator[i] = FirstRecords(text, separators[i], kHeaderSearchLines);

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
        const QStringList& fields = bySeparator[best][line];
        ImportLayout layout;
        layout.separator = separators[best];
        layout.headerLine = line;
        layout.termColumn = FirstColumn(fields, IsTermColumnName);
        layout.termName = fields[layout.termColumn].trimmed();
        if (kind == ImportKind::Keywords) {
            layout.searchesColumn = FirstColumn(fields, IsSearchesColumnName);
            if (layout.searchesColumn >= 0)
                layout.searchesName = fields[layout.searchesColumn].trimmed();
        }
        layout.pagesColumn = FirstColumn(fields, IsPagesColumnName);
        if (layout.pagesColumn >= 0)
            layout.pagesName = fields[layout.pagesColumn].trimmed();
        return layout;
    }
    return std::nullopt;
}

ImportLayout HeaderlessLayout(QStringView text, ImportKind kind) {
    ImportLayout layout;
    layout.termColumn = 0;
    (kind == ImportKind::Keywords ? layout.searchesColumn : layout.pagesColumn) = 1;
    for (QChar separator : {QChar(u','), QChar(u'\t'), QChar(u';')}) {
        RecordReader reader(text, separator);
        ImportRecord record;
        while (reader.next(record)) {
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
