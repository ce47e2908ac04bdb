/*
 * Places positive values on a logarithmic scale made of whole decades and produces its labelled
 * and minor ticks. covering floors log10 of the smallest positive value and ceils log10 of the
 * largest, always keeping at least one decade between them. fraction places any value; when zero
 * is shown, an extra decade below the lowest one holds every value of 0 or less. ticks and
 * minorFractions both go through fraction, so the ticks line up with plotted values.
 */
#include "chart/LogAxis.h"

#include <algorithm>
#include <cmath>

namespace {

// Decades far beyond any count keep the arithmetic finite (a double holds up to about 1e308).
constexpr int kLowestDecade = -300;
constexpr int kHighestDecade = 300;

int ClampDecade(double decade) {
    // A NaN passes through std::clamp unchanged and cannot be cast to int, so it becomes decade 0.
    if (std::isnan(decade))
        return 0;
    return static_cast<int>(std::clamp(decade, double(kLowestDecade), double(kHighestDecade)));
}

} // namespace

LogAxis LogAxis::covering(double smallestPositive, double largest, bool showZero) {
    LogAxis axis;
    axis.showZero_ = showZero;
    // The negated comparisons also reject NaN inputs.
    if (!(smallestPositive > 0) || !(largest > 0) || !std::isfinite(largest)) {
        axis.lowDecade_ = 0; // nothing above 0: the axis shows 1 to 10
        axis.highDecade_ = 1;
        return axis;
    }
    // Smallest 3 and largest 2500 give floor(0.48) = 0 and ceil(3.40) = 4, so the axis runs from 1
    // to 10k.
    axis.lowDecade_ = ClampDecade(std::floor(std::log10(smallestPositive)));
    axis.highDecade_ = ClampDecade(std::ceil(std::log10(std::max(largest, smallestPositive))));
    // An exact power, such as smallest = largest = 100, gives 2 and 2. The top is raised to 3 so
    // the span is never zero.
    if (axis.highDecade_ <= axis.lowDecade_)
        axis.highDecade_ = axis.lowDecade_ + 1;
    return axis;
}

double LogAxis::fraction(double value) const {
    // With low 0, high 4 and zero shown, the bottom is -1 and the span is 5. A value of 10 then
    // sits at (1 + 1) / 5 = 0.4, and 0 sits at fraction 0.
    const double bottom = showZero_ ? lowDecade_ - 1 : lowDecade_;
    const double span = highDecade_ - bottom;
    if (!(value > 0))
        return 0;
    const double at = (std::log10(value) - bottom) / span;
    return std::clamp(at, 0.0, 1.0);
}

std::vector<LogAxis::Tick> LogAxis::ticks(int step) const {
    step = std::max(step, 1);
    std::vector<Tick> result;
    if (showZero_)
        result.push_back({0.0, QStringLiteral("0")});
    // Counting starts at the lowest decade, so it is always labelled. The highest decade is
    // labelled only when the number of decades is a multiple of Step.
    for (int decade = lowDecade_; decade <= highDecade_; decade += step)
        result.push_back({fraction(std::pow(10.0, decade)), DecadeLabel(decade)});
    return result;
}

std::vector<double> LogAxis::minorFractions() const {
    std::vector<double> result;
    // The minor ticks lie between decades, so none is drawn above the highest decade.
    for (int decade = lowDecade_; decade < highDecade_; ++decade)
        for (int times = 2; times <= 9; ++times)
            result.push_back(fraction(times * std::pow(10.0, decade)));
    return result;
}

QString DecadeLabel(int decade) {
    static const char* const kNamed[] = {"1",    "10", "100", "1k",   "10k", "100k", "1M",  "10M",
                                         "100M", "1B", "10B", "100B", "1T",  "10T",  "100T"};
    // Decades 0 to 14 come from the table: decade 6 gives "1M".
    if (decade >= 0 && decade < int(std::size(kNamed)))
        return QString::fromLatin1(kNamed[decade]);
    if (decade < 0 && decade >= -3)
        return QStringLiteral("0.") + QString(-decade - 1, QLatin1Char('0')) + QLatin1Char('1');
    return QStringLiteral("1e%1").arg(decade);
}
