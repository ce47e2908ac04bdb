#pragma once

#include "results/ResultRow.h"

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
