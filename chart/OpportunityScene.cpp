/*
 * Builds, once per set of points, the Demand, Supply and Profitability axes, a lookup from table
 * row to point, and the drawing order; later calls only read them. The constructor scans the
 * points once for each axis's range and the count of uncoloured points, then fills the lookup and
 * sorts the order. The colour mode picks trend or Profitability both for that order and for
 * colourFraction.
 */
#include "chart/OpportunityScene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// The smallest value above 0, the largest value, and whether any value is 0 or less.
struct Extent {
    double smallestPositive = std::numeric_limits<double>::infinity();
    double largest = 0;
    bool hasZero = false;

    void add(double value) {
        // The negated test also catches NaN, so 0, negatives and NaN only set hasZero and never
        // widen the positive range.
        if (!(value > 0)) {
            hasZero = true;
            return;
        }
        smallestPositive = std::min(smallestPositive, value);
        largest = std::max(largest, value);
    }

    LogAxis axis() const {
        return LogAxis::covering(largest > 0 ? smallestPositive : 0, largest, hasZero);
    }
};

} // namespace

OpportunityScene::OpportunityScene() : OpportunityScene(OpportunityPoints{}) {}

OpportunityScene::OpportunityScene(OpportunityPoints points, ColourBy colourBy)
    : points_(std::move(points)), colourBy_(colourBy) {
    Extent demand, supply, profitability;
    int lastRow = -1;
    for (const OpportunityPoint& point : points_.points) {
        demand.add(point.demand);
        supply.add(point.supply);
        if (point.isRated())
            profitability.add(point.profitability);
        if (std::isnan(colourValue(point)))
            ++unrated_;
        lastRow = std::max(lastRow, point.row);
    }
    demand_ = demand.axis();
    supply_ = supply.axis();
    profitability_ = profitability.axis();

    // Rows without a point keep -1; with no points lastRow stays -1 and the lookup is empty.
    pointOfRow_.assign(static_cast<std::size_t>(lastRow + 1), -1);
    for (std::size_t i = 0; i < points_.points.size(); ++i)
        pointOfRow_[static_cast<std::size_t>(points_.points[i].row)] = static_cast<int>(i);

    order_.resize(points_.points.size());
    std::iota(order_.begin(), order_.end(), 0);
    const std::vector<OpportunityPoint>& all = points_.points;
    std::stable_sort(order_.begin(), order_.end(), [this, &all](int a, int b) {
        const double va = colourValue(all[static_cast<std::size_t>(a)]);
        const double vb = colourValue(all[static_cast<std::size_t>(b)]);
        // NaN sorts before every number and ties with NaN, and numbers rise. The stable sort keeps
        // table order among ties, so values NaN, 3, NaN, 1 give the order 0, 2, 3, 1.
        if (std::isnan(va) != std::isnan(vb))
            return std::isnan(va);
        return !std::isnan(va) && va < vb;
    });
}

int OpportunityScene::pointOfRow(int row) const {
    if (row < 0 || row >= static_cast<int>(pointOfRow_.size()))
        return -1;
    return pointOfRow_[static_cast<std::size_t>(row)];
}

double OpportunityScene::colourValue(const OpportunityPoint& point) const {
    return colourBy_ == ColourBy::Trend ? point.trend : point.profitability;
}

double OpportunityScene::colourFraction(const OpportunityPoint& point) const {
    if (colourBy_ == ColourBy::Trend)
        return trendFraction(point.trend);
    if (!point.isRated())
        return std::nan("");
    return profitability_.fraction(point.profitability);
}

double OpportunityScene::trendFraction(double percent) {
    if (std::isnan(percent))
        return percent;
    // Example: -100 maps to 0, 0 to 0.5 and +100 to 1, while +250 clamps to 1.
    return std::clamp((percent + kTrendScale) / (2 * kTrendScale), 0.0, 1.0);
}
