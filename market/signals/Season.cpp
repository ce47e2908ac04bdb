/*
 * Finds the peak month of twelve known months and how far it rises above their mean. SeasonOf
 * computes the peak and the rounded ratio, and text() formats them through ShortMonthName and
 * TenthsText.
 */
#include "signals/Season.h"

#include "signals/MonthNames.h"

#include <cmath>

namespace market {

std::string TenthsText(long long tenths) {
    // Integer division and remainder split the tenths: 24 gives "2" and "4", joined as "2.4".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string Season::text() const {
    if (!seasonal)
        return {};
    return ShortMonthName(peak.month) + ", " + TenthsText(ratioTenths) + "x";
}

Known<Season> SeasonOf(const MonthlySearches& months) {
    if (!months.complete())
        return Known<Season>::unknown("only " + std::to_string(months.size()) +
                                      " of the last 12 months are known");
    // The sum is kept in long double so that twelve large counts cannot overflow an integer sum.
    long double sum = 0;
    const MonthCount* peak = nullptr;
    for (const MonthCount& month : months.months()) {
        sum += static_cast<long double>(month.searches);
        // The comparison is >= so that, on a tie, the month met later in months() replaces the
        // earlier one.
        if (!peak || month.searches >= peak->searches)
            peak = &month;
    }
    if (sum == 0)
        return Known<Season>::unknown("none of the 12 months had searches");
    // Peak against mean as peak * 12 against sum, so that exactly 1.5 times counts.
    const long double scaledPeak = static_cast<long double>(peak->searches) * 12;
    Season season;
    season.peak = peak->month;
    // Example: a peak of 2400 with a sum of 12000 gives 2400*12*10/12000 = 24, read as 2.4 times,
    // and it is seasonal because 28800*2 >= 12000*3.
    season.ratioTenths = std::llround(scaledPeak * 10 / sum);
    season.seasonal = scaledPeak * 2 >= sum * 3;
    return Known<Season>::of(season);
}

} // namespace market
