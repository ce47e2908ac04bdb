/*
 * Builds a demo year of monthly searches from hashes of the term's match key. A cosine season
 * around a hashed peak month, a compounding monthly trend and a small jitter for each month make
 * up a shape. The shape is then scaled so that the twelve months average the term's synthetic
 * mean. The same term and newest month always give the same figures.
 */
#include "signals/SyntheticMonths.h"

#include "Market.h"
#include "MarketText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace market {

namespace {

// How strongly the term follows the seasons: most barely do, a few swing to about twice their
// mean, as real markets do.
double SeasonalSwing(std::string_view key) {
    const double u = UnitInterval(StableHash(key, "season-swing"));
    // Cubing a uniform value keeps most swings near zero: u=0.5 gives about 0.11, while u=1 gives
    // 0.9, so the peak month reaches 1.9 against a baseline of 1.
    return 0.9 * u * u * u;
}

// Growth a month, -4 % to +4 %.
double MonthlyGrowth(std::string_view key) {
    return (UnitInterval(StableHash(key, "growth")) - 0.5) * 0.08;
}

} // namespace

MonthlySearches SyntheticMonthlySearches(std::string_view term, YearMonth newest) {
    if (newest.month < 1 || newest.month > 12)
        return {};
    const std::string key = MatchKey(term);
    const long long mean = Market::SyntheticSearches(term);
    const int peakMonth = static_cast<int>(StableHash(key, "season-peak") % 12) + 1;
    const double swing = SeasonalSwing(key);
    const double growth = MonthlyGrowth(key);

    std::array<double, MonthlySearches::kMonths> shape{};
    std::uint64_t noise = StableHash(key, "month-noise");
    const int newestIndex = MonthIndex(newest);
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // i=11 is the newest month and i=0 is eleven months before it, so entries run from oldest
        // to newest.
        const int index = newestIndex - static_cast<int>(shape.size() - 1 - i);
        const int month = MonthFromIndex(index).month;
        const double season =
            1.0 + swing * std::cos(2.0 * std::numbers::pi * (month - peakMonth) / 12.0);
        // The exponent is centred at 5.5, halfway across the twelve months, so the trend raises
        // later months and lowers earlier ones about equally.
        const double trend = std::pow(1.0 + growth, static_cast<double>(i) - 5.5);
        // The jitter lies between 0.95 and 1.05. It is drawn in turn from one hashed seed, so the
        // same term always gets the same draws.
        const double jitter = 0.95 + 0.1 * UnitInterval(NextRandom(noise));
        shape[i] = season * trend * jitter;
    }
    double shapeSum = 0;
    for (double value : shape)
        shapeSum += value;

    std::vector<MonthCount> entries;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const int index = newestIndex - static_cast<int>(shape.size() - 1 - i);
        // Dividing by the shape's sum and multiplying by 12 makes the twelve months add up to
        // twelve times the mean: a flat shape gives every month exactly the mean.
        const double searches = static_cast<double>(mean) * shape[i] * 12.0 / shapeSum;
        // The value is clamped to between 0 and just below the largest long long before llround.
        entries.push_back({MonthFromIndex(index), std::llround(std::clamp(searches, 0.0, 9.2e18))});
    }
    return MonthlySearches::FromEntries(std::move(entries));
}

} // namespace market
