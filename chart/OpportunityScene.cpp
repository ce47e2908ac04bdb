#include "chart/OpportunityScene.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// The smallest value above 0, the largest value, and whether any value is 0 or less.
struct Extent {
    double smallestPositive = std::numeric_limits<double>::infinity();
    double largest = 0;
    bool hasZero = false;

    void add(double value) {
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

OpportunityScene::OpportunityScene(OpportunityPoints points) : points_(std::move(points)) {
    Extent demand, supply, profitability;
    int lastRow = -1;
    for (const OpportunityPoint& point : points_.points) {
        demand.add(point.demand);
        supply.add(point.supply);
        if (point.isRated())
            profitability.add(point.profitability);
        else
            ++unrated_;
        lastRow = std::max(lastRow, point.row);
    }
    demand_ = demand.axis();
    supply_ = supply.axis();
    profitability_ = profitability.axis();

    pointOfRow_.assign(static_cast<std::size_t>(lastRow + 1), -1);
    for (std::size_t i = 0; i < points_.points.size(); ++i)
        pointOfRow_[static_cast<std::size_t>(points_.points[i].row)] = static_cast<int>(i);

    order_.resize(points_.points.size());
    std::iota(order_.begin(), order_.end(), 0);
    const std::vector<OpportunityPoint>& all = points_.points;
    std::stable_sort(order_.begin(), order_.end(), [&all](int a, int b) {
        const OpportunityPoint& pa = all[static_cast<std::size_t>(a)];
        const OpportunityPoint& pb = all[static_cast<std::size_t>(b)];
        if (pa.isRated() != pb.isRated())
            return !pa.isRated();
        return pa.isRated() && pa.profitability < pb.profitability;
    });
}

int OpportunityScene::pointOfRow(int row) const {
    if (row < 0 || row >= static_cast<int>(pointOfRow_.size()))
        return -1;
    return pointOfRow_[static_cast<std::size_t>(row)];
}

double OpportunityScene::colourFraction(const OpportunityPoint& point) const {
    if (!point.isRated())
        return std::nan("");
    return profitability_.fraction(point.profitability);
}
