#pragma once

#include "signals/PlannerMonths.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace market {

// What an import file supplies: --keywords files give searches (and pages when they have such a
// column), --supply files give pages.
enum class ImportKind { Keywords, Supply };

// Where a file's figures stand. Columns count from 0; -1 when the file has no such column.
struct ImportLayout {
    QChar separator = u',';
    int headerLine = 0; // the line of the header, from 1; 0 for a file without one
    int termColumn = 0;
    int searchesColumn = -1;
    int pagesColumn = -1;
    QString termName, searchesName, pagesName; // as the header writes them, trimmed
    // A keyword planner export's monthly columns ("Searches: Jan 2026"), beside the average.
    std::vector<PlannerMonthColumn> monthColumns;
};

// Column names that keyword tools write (one table in ImportHeader.cpp), matched without regard
// to case, surrounding blanks or how accents are composed.
bool IsTermColumnName(QStringView name);
bool IsSearchesColumnName(QStringView name);
bool IsPagesColumnName(QStringView name);
// The names of each list, quoted and comma-separated, for error messages.
QString TermColumnNames();
QString SearchesColumnNames();
QString PagesColumnNames();

// How many lines are searched for the header (planner exports open with a few title lines,
// advertising reports with nine and a blank).
inline constexpr int kHeaderSearchLines = 30;

// The header is the first line among the first 30 whose fields, split by tab, semicolon or comma,
// name a term column; when several separators do, the one that gives more fields wins. Its
// searches and pages columns are the first fields that name them (a --supply file reads no
// searches column). nullopt when no line names a term column.
std::optional<ImportLayout> FindHeader(QStringView text, ImportKind kind);

// A line of a workbook's sheet, or of delimited text split into fields.
struct HeaderRow {
    int line = 0; // from 1
    QStringList fields;
};

// The same search over a sheet's first rows; Separator is left as it is.
std::optional<ImportLayout> FindHeaderInRows(const std::vector<HeaderRow>& rows, ImportKind kind);

// For the message about a file without a header: the first of the first 30 lines that looks like
// one, two or more fields that name something and none that is a figure.
std::optional<HeaderRow> FirstHeaderLikeLine(QStringView text);
std::optional<HeaderRow> FirstHeaderLikeRow(const std::vector<HeaderRow>& rows);

// A file without a header keeps the old two-column meaning, "term,searches" (or "phrase,pages"
// for --supply), its separator being the first of comma, tab and semicolon that splits the first
// line into two fields.
ImportLayout HeaderlessLayout(QStringView text, ImportKind kind);

} // namespace market
