#pragma once

// Months of searches for tests that build a term's signals by hand.

#include "dataservice/TermSignalsData.h"

#include <functional>
#include <vector>

// The months FirstMonth to December of Year, oldest first, each with SearchesIn(month).
inline std::vector<MonthSearches>
MonthsOfYear(int year, int firstMonth, const std::function<long long(int month)>& searchesIn) {
    std::vector<MonthSearches> months;
    for (int month = firstMonth; month <= 12; ++month)
        months.push_back({year, month, searchesIn(month)});
    return months;
}
