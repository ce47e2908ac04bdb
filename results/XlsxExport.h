#pragma once

#include "results/ExportResult.h"
#include "results/ResultRow.h"
#include "results/SignalColumns.h"

#include <QString>
#include <vector>

// The table as an Excel workbook: one sheet, the header in bold and frozen above the rows, an
// autofilter over the four columns, column widths that fit the texts. Demand, Supply and
// Profitability are numeric cells where their text reads as a number (a Profitability with
// either decimal mark) and text cells otherwise; an unknown Profitability ("?") leaves its cell
// empty, and the Topic is always text. The workbook is written to a temporary file beside the
// target and renamed into place, so a failure leaves an existing file as it was.
// With Signals, the signal columns follow Profitability, their figures as numeric cells.
ExportResult ExportXlsx(const std::vector<ResultRow>& rows, const QString& fileName,
                        const SignalColumns* signalColumns = nullptr);
