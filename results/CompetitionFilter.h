#pragma once

#include <cstdint>

class ResultsTable;

// Deletes every row whose Supply is exactly "?" or reads as a whole number above Threshold.
// Rows without a Supply stay. Returns the number of rows deleted.
int ApplyCompetitionFilter(ResultsTable& table, std::int32_t threshold);
