#pragma once

#include "results/ResultRow.h"

#include <QString>
#include <cmath>
#include <optional>
#include <vector>

// One row of the results table as a point of the opportunity map.
struct OpportunityPoint {
    int row = 0;       // the row's index in the table when the points were taken
    double demand = 0; // 0 or more
    double supply = 0; // 0 or more
    // NaN when the row holds no Profitability yet or its text does not read as a number (an
    // unknown one, "?", among them): the map shows such a point as not rated.
    double profitability = std::nan("");
    // The term's trend in percent, NaN when its signals are not held or say it is unknown.
    double trend = std::nan("");

    bool isRated() const { return !std::isnan(profitability); }
};

// The rows of a table sorted into points and rows that cannot be placed.
struct OpportunityPoints {
    std::vector<OpportunityPoint> points; // in table order
    // Rows left out, by the first of their two figures that does not read (or is not there yet).
    int demandUnreadable = 0;
    int supplyUnreadable = 0;

    int plotted() const { return static_cast<int>(points.size()); }
    int notShown() const { return demandUnreadable + supplyUnreadable; }
};

// The point of one row, or nothing when its Demand or Supply does not read as a count. The
// figures are read as the Profitability rating reads them; Profitability is read as the column
// sort reads it, with either decimal mark.
std::optional<OpportunityPoint> PointOfRow(const ResultRow& row, int index);

OpportunityPoints PointsOfRows(const std::vector<ResultRow>& rows);

// "3 rows not shown: Supply ?"; empty when every row is shown.
QString NotShownLine(const OpportunityPoints& points);

// "N rows plotted, M not shown".
QString PlotSummary(const OpportunityPoints& points);

// The line under a saved picture: "N rows plotted", then what NotShownLine says, if anything.
QString ImageFooter(const OpportunityPoints& points);
