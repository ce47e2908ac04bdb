#pragma once

#include "signals/Known.h"
#include "signals/MonthlySearches.h"

#include <string>

namespace market {

// The busiest of the 12 months and how far it stands above their mean.
struct Season {
    YearMonth peak;
    long long ratioTenths = 0; // the peak over the mean, in tenths, rounded: 24 is 2.4 times
    bool seasonal = false;     // the peak is at least 1.5 times the mean

    // "Dec, 2.4x" when seasonal, else empty: a peak that barely stands out is no season.
    std::string text() const;

    bool operator==(const Season&) const = default;
};

// Unknown while fewer than 12 months are known or none of them had searches. Of two months
// with the same peak the later one counts, being the nearer sign of what comes next.
Known<Season> SeasonOf(const MonthlySearches& months);

// 24 -> "2.4", written without the locale, whose decimal mark could be a comma.
std::string TenthsText(long long tenths);

} // namespace market
