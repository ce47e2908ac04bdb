/*
 * Turns table rows into map points and words the rows left out. PointsOfRows passes each row to
 * PointOfRow, which needs both Demand and Supply to read as counts. A row that fails is tallied
 * under Demand when its Demand fails, else under Supply. The three text functions build their
 * lines only from those two tallies and the number of points.
 */
#include "chart/OpportunityPoints.h"

#include "text/NumberReading.h"

namespace {

// The map only needs a count's magnitude, which a double keeps.
std::optional<double> ReadFigure(const ResultRow& row, int value) {
    // A null value means the column has no text yet, and it is treated the same as text that does
    // not read.
    const QByteArray* text = row.value(value);
    if (!text)
        return std::nullopt;
    const std::optional<std::int64_t> count = ReadCount(*text);
    if (!count)
        return std::nullopt;
    return static_cast<double>(*count);
}

double RatingOf(const ResultRow& row) {
    const QByteArray* text = row.value(ResultRow::Profitability);
    if (!text)
        return std::nan("");
    const std::optional<long double> value = ReadProfitability(*text);
    // A figure beyond what a double holds (a hand-edited file) cannot be placed on the scale.
    if (!value || !std::isfinite(static_cast<double>(*value)))
        return std::nan("");
    return static_cast<double>(*value);
}

QString RowCount(int rows) {
    return rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows);
}

} // namespace

std::optional<OpportunityPoint> PointOfRow(const ResultRow& row, int index) {
    const std::optional<double> demand = ReadFigure(row, ResultRow::Demand);
    const std::optional<double> supply = ReadFigure(row, ResultRow::Supply);
    if (!demand || !supply)
        return std::nullopt;
    OpportunityPoint point;
    point.row = index;
    point.demand = *demand;
    point.supply = *supply;
    // A missing or unreadable Profitability does not drop the row; the point keeps NaN and counts
    // as not rated.
    point.profitability = RatingOf(row);
    return point;
}

OpportunityPoints PointsOfRows(const std::vector<ResultRow>& rows) {
    OpportunityPoints result;
    result.points.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ResultRow& row = rows[i];
        // On failure Demand is read a second time to tell which figure failed, so a row with both
        // figures unreadable counts only under Demand.
        if (std::optional<OpportunityPoint> point = PointOfRow(row, static_cast<int>(i))) {
            result.points.push_back(*point);
        } else if (!ReadFigure(row, ResultRow::Demand)) {
            ++result.demandUnreadable;
        } else {
            ++result.supplyUnreadable;
        }
    }
    return result;
}

QString NotShownLine(const OpportunityPoints& points) {
    if (points.notShown() == 0)
        return {};
    QString reasons;
    // Example: tallies of 2 and 1 give "3 rows not shown: Demand ? 2, Supply ? 1"; one kind alone
    // drops the count, as in "Supply ?".
    if (points.demandUnreadable > 0 && points.supplyUnreadable > 0) {
        reasons = QStringLiteral("Demand ? %1, Supply ? %2")
                      .arg(points.demandUnreadable)
                      .arg(points.supplyUnreadable);
    } else {
        reasons =
            points.demandUnreadable > 0 ? QStringLiteral("Demand ?") : QStringLiteral("Supply ?");
    }
    return QStringLiteral("%1 not shown: %2").arg(RowCount(points.notShown()), reasons);
}

QString PlotSummary(const OpportunityPoints& points) {
    return QStringLiteral("%1 plotted, %2 not shown")
        .arg(RowCount(points.plotted()))
        .arg(points.notShown());
}

QString ImageFooter(const OpportunityPoints& points) {
    const QString plotted = QStringLiteral("%1 plotted").arg(RowCount(points.plotted()));
    const QString notShown = NotShownLine(points);
    return notShown.isEmpty() ? plotted : plotted + QStringLiteral("; ") + notShown;
}
