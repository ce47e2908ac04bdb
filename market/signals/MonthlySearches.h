#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace market {

// A calendar month; month 1 is January.
struct YearMonth {
    int year = 0;
    int month = 0;

    bool operator==(const YearMonth&) const = default;
    auto operator<=>(const YearMonth&) const = default;
};

// Months in a row, counted across years: the month after December 2025 is one more than it.
int MonthIndex(YearMonth month);
YearMonth MonthFromIndex(int index);

struct MonthCount {
    YearMonth month;
    long long searches = 0;

    bool operator==(const MonthCount&) const = default;
};

// The searches of the last 12 months, oldest first, as far as they are known. Providers give
// them newest first or oldest first, sometimes with a month twice or a month that cannot be,
// and a month without data may be missing; this keeps what can be trusted in one order, so the
// trend and the season read the same months whichever provider sent them.
class MonthlySearches {
public:
    static constexpr std::size_t kMonths = 12;

    MonthlySearches() = default;
    // Entries in any order. Months outside 1 to 12, years before 2000 or after 2999 and negative
    // searches are dropped; a month given twice with the same searches counts once, given twice
    // with different searches it is dropped, since neither figure can be trusted. Of the rest,
    // only the 12 months that end with the newest one are kept: a month before that window is
    // not part of "the last 12 months", however few of them are known.
    static MonthlySearches FromEntries(std::vector<MonthCount> entries);

    const std::vector<MonthCount>& months() const { return months_; }
    bool empty() const { return months_.empty(); }
    std::size_t size() const { return months_.size(); }
    // All 12 months of the window are known.
    bool complete() const { return months_.size() == kMonths; }
    // How many entries FromEntries left out as impossible or contradictory.
    std::size_t dropped() const { return dropped_; }

    // The same months; how many entries were dropped on the way is no part of them.
    bool operator==(const MonthlySearches& other) const { return months_ == other.months_; }

private:
    std::vector<MonthCount> months_;
    std::size_t dropped_ = 0;
};

} // namespace market
