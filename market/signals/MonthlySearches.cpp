/*
 * Cleans provider month entries. Invalid entries are dropped first; then any month whose copies
 * disagree is dropped. Finally only months inside the 12-month window that ends at the newest
 * surviving month are kept. Iterating the std::map, ordered by year then month, puts the kept
 * months oldest first.
 */
#include "signals/MonthlySearches.h"

#include <algorithm>
#include <map>
#include <optional>

namespace market {

namespace {

constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2999;

bool IsPossible(const MonthCount& entry) {
    return entry.month.month >= 1 && entry.month.month <= 12 && entry.month.year >= kFirstYear &&
           entry.month.year <= kLastYear && entry.searches >= 0;
}

} // namespace

// Dec 2025 gives 2025*12+11 = 24311, and Jan 2026 gives 24312. MonthFromIndex reverses this: 24312
// gives year 2026, month 1.
int MonthIndex(YearMonth month) {
    return month.year * 12 + (month.month - 1);
}

YearMonth MonthFromIndex(int index) {
    return {index / 12, index % 12 + 1};
}

MonthlySearches MonthlySearches::FromEntries(std::vector<MonthCount> entries) {
    MonthlySearches out;
    // The month, and its searches or nullopt once two entries disagree about it.
    std::map<YearMonth, std::optional<long long>> byMonth;
    std::map<YearMonth, std::size_t> copies;
    for (const MonthCount& entry : entries) {
        if (!IsPossible(entry)) {
            ++out.dropped_;
            continue;
        }
        // Copies are counted for every valid entry, so a contradicted month adds all of its
        // entries to dropped. A repeat with the same figure stays in the map once and is not
        // counted as dropped.
        ++copies[entry.month];
        auto [it, inserted] = byMonth.emplace(entry.month, entry.searches);
        if (!inserted && it->second != entry.searches)
            it->second.reset();
    }
    for (const auto& [month, searches] : byMonth) {
        if (!searches)
            out.dropped_ += copies[month];
    }
    int newest = 0;
    for (const auto& [month, searches] : byMonth) {
        if (searches)
            newest = std::max(newest, MonthIndex(month));
    }
    for (const auto& [month, searches] : byMonth) {
        // The window keeps indexes newest-11 through newest. If the newest month is Mar 2025, the
        // months Apr 2024 to Mar 2025 stay and Mar 2024 goes.
        if (searches && MonthIndex(month) > newest - static_cast<int>(kMonths))
            out.months_.push_back({month, *searches});
    }
    return out;
}

} // namespace market
