#pragma once

#include "results/ResultRow.h"

#include <cstddef>
#include <utility>
#include <vector>

// The column whose header was clicked last (0 to 3); 0 at start-up.
extern int SortColumn;

// Negative when A goes before B, positive when after, 0 when they count as equal
// (also when either value is missing or does not read).
int ListView1Compare(const ResultRow& a, const ResultRow& b, int sortColumn, char decimalSeparator);

// The order of Rows sorted by Column: result[k] is the index of the row that goes to place k.
// Safe with any comparison outcome: never loops, never loses or duplicates a row.
std::vector<int> SortedRowOrder(const std::vector<ResultRow>& rows, int column,
                                char decimalSeparator);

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
