#include "signals/Trend.h"

#include <algorithm>
#include <cmath>

namespace market {

namespace {

constexpr std::size_t kMeanMonths = 3;
// A percentage beyond this says nothing more, and stays within what a JSON number holds exactly.
constexpr long double kMaxPercent = 1e15L;

} // namespace

Known<long long> TrendPercent(const MonthlySearches& months) {
    if (!months.complete())
        return Known<long long>::unknown("only " + std::to_string(months.size()) +
                                         " of the last 12 months are known");
    const auto& list = months.months();
    // Sums in long double: twelve figures near the largest whole number overflow a long long.
    long double first = 0;
    long double last = 0;
    for (std::size_t i = 0; i < kMeanMonths; ++i) {
        first += static_cast<long double>(list[i].searches);
        last += static_cast<long double>(list[list.size() - 1 - i].searches);
    }
    if (first == 0)
        return Known<long long>::unknown("the first 3 of the 12 months had no searches");
    const long double percent = std::min((last - first) * 100 / first, kMaxPercent);
    return Known<long long>::of(std::llround(percent));
}

std::string TrendText(long long percent) {
    std::string text = percent > 0 ? "+" : "";
    text += std::to_string(percent);
    text += " %";
    return text;
}

} // namespace market
