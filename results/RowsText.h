#pragma once

#include "results/ResultRow.h"
#include "results/SignalColumns.h"

#include <QString>
#include <vector>

// Rows as tab-separated text for the clipboard (Topic, Demand, Supply, Profitability), which
// pastes as columns into a spreadsheet. Texts are those the screen shows; a tab or line break
// inside a text becomes a blank so that it cannot split a cell or a row. Lines are separated
// by a line feed.

// With Signals, the signal columns follow Profitability, an unknown signal as an empty cell.

// One row, one line.
QString RowAsText(const ResultRow& row, const SignalColumns* signalColumns = nullptr);

// The header line, then one line per row.
QString RowsAsText(const std::vector<ResultRow>& rows,
                   const SignalColumns* signalColumns = nullptr);
