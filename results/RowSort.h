#pragma once

#include "results/ResultRow.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The column whose header was clicked last (0 to 3); 0 at start-up.
extern int SortColumn;

// The rows as a sort by one column compares them: each row's value in that column read once,
// so that a sort of many rows reads every text only once. A value that is missing (a row still
// being built) or does not read stays empty. Profitability reads with either decimal mark
// (ReadProfitability), so rows saved under another locale sort with the others.
struct SortKeys {
    int column = 0;
    std::vector<QByteArray> upperTopics; // column 0: a to z mapped to A to Z
    // Columns 1 (Demand) and 2 (Supply): each number, and beside it whether it read (1) or
    // not (0); two plain arrays keep the keys of a large table compact.
    std::vector<std::int64_t> whole;
    std::vector<std::uint8_t> wholeReads;
    std::vector<std::optional<long double>> real; // column 3 (Profitability)
};

SortKeys ReadSortKeys(const std::vector<ResultRow>& rows, int column);

// How ListView1Compare compares the values of each column.
namespace row_sort {

// Both texts have their letters mapped already; what is left of the rule is a comparison of
// unsigned codes, the shorter text first when one begins the other.
inline int CompareUpperTopics(const QByteArray& a, const QByteArray& b) {
    const qsizetype common = std::min(a.size(), b.size());
    const auto [inA, inB] = std::mismatch(a.begin(), a.begin() + common, b.begin());
    if (inA != a.begin() + common)
        return static_cast<unsigned char>(*inA) - static_cast<unsigned char>(*inB);
    return static_cast<int>(a.size() - b.size());
}

template <typename T> int Sign(T value) {
    return (value > T(0)) - (value < T(0));
}

// Column 1 puts the largest first, column 2 the smallest. The values are compared rather than
// subtracted, since the difference of two 64-bit values may not fit in 64 bits.
inline int CompareWhole(std::int64_t a, std::int64_t b, int column) {
    const int ascending = (a > b) - (a < b);
    return column == 1 ? -ascending : ascending;
}

// The difference is rounded to a whole number, halves to the even neighbour, and its sign is
// the result. That rounding gives 0 exactly when the difference is at most one half either way
// (a half goes to the even 0), and otherwise keeps the sign, so the test below is the same rule
// without depending on the floating-point rounding mode in force.
inline int CompareProfit(std::optional<long double> a, std::optional<long double> b) {
    if (!a || !b)
        return 0;
    const long double difference = *b - *a; // extended precision
    if (std::fabs(difference) <= 0.5L)
        return 0;
    return Sign(difference);
}

} // namespace row_sort

// The comparison the sort makes: Sender holds the rows' keys, Item1 and Item2 are the indexes
// of two rows. Negative when Item1 goes before Item2, positive when after, 0 when they count as
// equal (also when either value is empty). By Topic the result is the difference of the first
// differing mapped codes, or else of the lengths. Inline, since the sort makes it for every
// pair it looks at.
inline int ListView1Compare(const SortKeys& sender, int item1, int item2) {
    const std::size_t a = static_cast<std::size_t>(item1);
    const std::size_t b = static_cast<std::size_t>(item2);
    switch (sender.column) {
    case 0:
        return row_sort::CompareUpperTopics(sender.upperTopics[a], sender.upperTopics[b]);
    case 1:
    case 2:
        if (!sender.wholeReads[a] || !sender.wholeReads[b])
            return 0;
        return row_sort::CompareWhole(sender.whole[a], sender.whole[b], sender.column);
    case 3:
        return row_sort::CompareProfit(sender.real[a], sender.real[b]);
    default:
        return 0;
    }
}

// The order of Rows sorted by Column: result[k] is the index of the row that goes to place k.
// Safe with any comparison outcome: never loops, never loses or duplicates a row.
std::vector<int> SortedRowOrder(const std::vector<ResultRow>& rows, int column);

// The stable order of Count items under Compare(a, b) (negative: a first; positive: b first):
// result[k] is the item that goes to place k. A bottom-up merge sort in which every step moves
// exactly one item to the output, whatever the comparison says, so it always ends after the
// same number of steps and yields every item once, even when the comparison is no consistent
// order (an unreadable value equals every row while its neighbours differ).
template <typename Compare> std::vector<int> StableSortOrder(std::size_t count, Compare compare) {
    std::vector<int> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = static_cast<int>(i);
    if (count < 2)
        return order;
    std::vector<int> buffer(count);
    std::vector<int>* from = &order;
    std::vector<int>* to = &buffer;
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t left = 0; left < count; left += 2 * width) {
            const std::size_t middle = left + width < count ? left + width : count;
            const std::size_t right = left + 2 * width < count ? left + 2 * width : count;
            std::size_t i = left;
            std::size_t j = middle;
            std::size_t out = left;
            // The right run's item goes first only when the left one must go after it, so
            // items that compare equal keep their order.
            while (i < middle && j < right) {
                if (compare((*from)[i], (*from)[j]) > 0)
                    (*to)[out++] = (*from)[j++];
                else
                    (*to)[out++] = (*from)[i++];
            }
            while (i < middle)
                (*to)[out++] = (*from)[i++];
            while (j < right)
                (*to)[out++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    return std::move(*from);
}
