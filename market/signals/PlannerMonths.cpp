/*
 * Finds Keyword Planner columns titled like "Searches: Nov 2024" and reads one row's figures from
 * those columns into MonthlySearches. FindPlannerMonthColumns runs once on the header.
 * ReadPlannerMonths then reads each row using those columns, and FromEntries removes impossible,
 * conflicting or out-of-window months.
 */
#include "signals/PlannerMonths.h"

#include "signals/MonthNames.h"

#include <QRegularExpression>

namespace market {

std::optional<YearMonth> ReadPlannerMonthHeader(QStringView header) {
    // Matches "Searches", a colon, a run of letters, an optional dot, and a four-digit year, in
    // any case and with optional surrounding spaces. The letters must then be an English month in
    // full or in three letters, so "Searches: Sept 2024" is rejected.
    static const QRegularExpression kPattern(
        QStringLiteral(R"(^\s*searches\s*:\s*(\p{L}+)\.?\s+(\d{4})\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kPattern.match(header.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const int month = MonthFromEnglishName(match.capturedView(1));
    if (month == 0)
        return std::nullopt;
    return YearMonth{match.capturedView(2).toInt(), month};
}

std::vector<PlannerMonthColumn> FindPlannerMonthColumns(const QStringList& header) {
    std::vector<PlannerMonthColumn> columns;
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (const std::optional<YearMonth> month = ReadPlannerMonthHeader(header[i]))
            columns.push_back({static_cast<int>(i), *month});
    }
    return columns;
}

MonthlySearches ReadPlannerMonths(const std::vector<PlannerMonthColumn>& columns,
                                  const QStringList& row, DecimalMark mark) {
    std::vector<MonthCount> entries;
    for (const PlannerMonthColumn& column : columns) {
        // A short row simply lacks the later months. Only figures that ReadFigure reports as Read
        // become entries; any other outcome leaves that month out.
        if (column.column >= row.size())
            continue;
        const FigureReading figure = ReadFigure(row[column.column], mark);
        if (figure.outcome == FigureReading::Read)
            entries.push_back({column.month, figure.value});
    }
    return MonthlySearches::FromEntries(std::move(entries));
}

} // namespace market
