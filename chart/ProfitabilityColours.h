#pragma once

#include <QColor>
#include <QGradientStops>

// The one continuous colour scale of Profitability. The weakest niches are pale and cool so that
// they recede; the best are deep and warm so that they stand out on the white plot.
namespace ProfitabilityColours {

// The colour at Fraction (0 the lowest Profitability shown, 1 the highest), opaque.
QColor at(double fraction);
// The colour of a point whose Profitability does not read.
QColor unrated();
// The same scale as gradient stops, for the legend.
QGradientStops stops();

} // namespace ProfitabilityColours
