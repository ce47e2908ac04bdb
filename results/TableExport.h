#pragma once

#include "results/ExportResult.h"
#include "results/ResultRow.h"
#include "results/SignalColumns.h"

#include <QString>
#include <vector>

// File > Export: the two formats a table can be exported to.
enum class ExportFormat { Csv, Xlsx };

struct ExportTarget {
    QString fileName;
    ExportFormat format = ExportFormat::Csv;
};

// The extension of a format, without the dot: "csv" or "xlsx".
QString ExportExtension(ExportFormat format);

// The file and format for the name the user chose: a name ending in ".csv" or ".xlsx" (in any
// letter case) is written in that format; any other name gets the extension of the format
// picked in the dialog and is written in that one.
ExportTarget ResolveExportTarget(const QString& chosenName, ExportFormat picked);

// Writes the rows to the target in its format. Decimal separator: the regional one, which
// chooses a CSV file's field separator and the decimal mark of its numbers; a workbook holds
// numbers, which have none.
// With Signals, both formats add the signal columns after Profitability.
ExportResult ExportTable(const std::vector<ResultRow>& rows, const ExportTarget& target,
                         char decimalSeparator, const SignalColumns* signalColumns = nullptr);
