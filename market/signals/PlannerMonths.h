#pragma once

#include "import/ImportFigures.h"
#include "signals/MonthlySearches.h"

#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// The monthly columns of a keyword planner export: one column a month, headed
// "Searches: Jan 2026", beside the average the import already reads.
namespace market {

struct PlannerMonthColumn {
    int column = 0; // from 0
    YearMonth month;

    bool operator==(const PlannerMonthColumn&) const = default;
};

// The month a header names: "Searches:", then the month's English name or its three-letter
// short form (a dot after it allowed), then a four-digit year; letter case and blanks around
// the parts do not matter. nullopt for any other header.
std::optional<YearMonth> ReadPlannerMonthHeader(QStringView header);

// The monthly columns of a header row, in the row's order.
std::vector<PlannerMonthColumn> FindPlannerMonthColumns(const QStringList& header);

// The searches a row gives in those columns, read as the import reads its figures (Mark is the
// file's decimal mark, once known). A blank, unreadable or ambiguous cell, or a column the row
// does not reach, is a month without data.
MonthlySearches ReadPlannerMonths(const std::vector<PlannerMonthColumn>& columns,
                                  const QStringList& row, DecimalMark mark = DecimalMark::Unknown);

} // namespace market
