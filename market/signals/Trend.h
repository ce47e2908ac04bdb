#pragma once

#include "signals/Known.h"
#include "signals/MonthlySearches.h"

#include <string>

namespace market {

// Whether interest grows or fades: the mean of the last 3 of the 12 months against the mean of
// the first 3, as a whole percentage (half a percent rounds away from 0). Unknown while fewer
// than 12 months are known or the first 3 months had no searches.
Known<long long> TrendPercent(const MonthlySearches& months);

// "+35 %", "-12 %", "0 %".
std::string TrendText(long long percent);

} // namespace market
