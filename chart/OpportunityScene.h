#pragma once

#include "chart/LogAxis.h"
#include "chart/OpportunityPoints.h"

#include <vector>

// What the map shows for one set of points: the Demand, Supply and Profitability scales and the
// order in which the points are drawn. Built once per refresh; drawing and finding the point
// under the mouse only read it.
class OpportunityScene {
public:
    // What a point's colour tells.
    enum class ColourBy { Profitability, Trend };

    OpportunityScene();
    explicit OpportunityScene(OpportunityPoints points,
                              ColourBy colourBy = ColourBy::Profitability);

    ColourBy colourBy() const { return colourBy_; }

    const OpportunityPoints& points() const { return points_; }
    const LogAxis& demandAxis() const { return demand_; }
    const LogAxis& supplyAxis() const { return supply_; }
    const LogAxis& profitabilityAxis() const { return profitability_; }

    // Indexes into points(): uncoloured points first, then by the rising value their colour
    // tells, so that the best niches (or the fastest growing) are drawn last and stay visible
    // where points crowd.
    const std::vector<int>& drawingOrder() const { return order_; }

    // The index into points() of the point of a table row, or -1 when the row is not plotted.
    int pointOfRow(int row) const;

    // Where a point's Profitability (or trend) lies on the colour scale, 0 to 1; NaN when it is
    // unrated (its trend unknown).
    double colourFraction(const OpportunityPoint& point) const;
    bool hasUnrated() const { return unrated_ > 0; }

    // The trend scale runs from -100 % (no searches left) to +100 % (twice as many); steeper
    // rises take its top.
    static constexpr double kTrendScale = 100;
    static double trendFraction(double percent);

private:
    double colourValue(const OpportunityPoint& point) const;

    OpportunityPoints points_;
    LogAxis demand_;
    LogAxis supply_;
    LogAxis profitability_;
    std::vector<int> order_;
    std::vector<int> pointOfRow_;
    int unrated_ = 0;
    ColourBy colourBy_ = ColourBy::Profitability;
};
