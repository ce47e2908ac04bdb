#include "chart/ProfitabilityColours.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Stop {
    double at;
    QRgb colour;
};

// Pale slate blue through teal and amber to a deep crimson: the lightness falls all the way,
// so the order reads also in grey print, and the hue tells the two ends apart at a glance.
constexpr std::array<Stop, 5> kStops = {{
    {0.00, 0xffb4c5d8},
    {0.30, 0xff5fa2b8},
    {0.55, 0xff7fb069},
    {0.78, 0xfff0a23b},
    {1.00, 0xffc0262d},
}};

int Blend(int from, int to, double t) {
    return static_cast<int>(std::lround(from + (to - from) * t));
}

} // namespace

namespace ProfitabilityColours {

QColor at(double fraction) {
    if (std::isnan(fraction))
        return unrated();
    fraction = std::clamp(fraction, 0.0, 1.0);
    for (std::size_t i = 1; i < kStops.size(); ++i) {
        if (fraction > kStops[i].at)
            continue;
        const Stop& low = kStops[i - 1];
        const Stop& high = kStops[i];
        const double t = (fraction - low.at) / (high.at - low.at);
        return QColor(Blend(qRed(low.colour), qRed(high.colour), t),
                      Blend(qGreen(low.colour), qGreen(high.colour), t),
                      Blend(qBlue(low.colour), qBlue(high.colour), t));
    }
    return QColor::fromRgb(kStops.back().colour);
}

QColor unrated() {
    return QColor(0x9e, 0x9e, 0x9e);
}

QGradientStops stops() {
    QGradientStops result;
    for (const Stop& stop : kStops)
        result.append({stop.at, QColor::fromRgb(stop.colour)});
    return result;
}

} // namespace ProfitabilityColours
