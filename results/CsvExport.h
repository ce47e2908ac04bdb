#pragma once

#include "results/ExportResult.h"
#include "results/ResultRow.h"
#include "results/SignalColumns.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The field separator spreadsheets expect where the decimal separator is the one given: ";"
// where numbers are written with a decimal comma (the comma belongs to the numbers there),
// "," elsewhere.
char CsvFieldSeparator(char decimalSeparator);

// The table as a CSV file for spreadsheets: UTF-8 with a byte-order mark, CRLF line ends,
// RFC 4180 quoting, fields separated by CsvFieldSeparator, a header line, then one line per row in
// table order with the texts as the screen shows them. A Profitability that reads as a number is
// written with the file's decimal mark (a comma where fields are separated by ";", a full stop
// elsewhere), whichever mark the table holds; one that is unknown ("?") leaves its field empty.
// A text that does not read as a number but begins with "=", "+", "-" or "@" gets a leading
// apostrophe, so a spreadsheet never runs it as a formula.
// With Signals, the signal columns follow Profitability: figures as numbers written with the
// file's decimal mark, an unknown signal as an empty field.
QByteArray CsvExportBytes(const std::vector<ResultRow>& rows, char decimalSeparator,
                          const SignalColumns* signalColumns = nullptr);

// Writes CsvExportBytes into the named file through a temporary file renamed into place: a
// failure leaves an existing file as it was.
ExportResult ExportCsv(const std::vector<ResultRow>& rows, const QString& fileName,
                       char decimalSeparator, const SignalColumns* signalColumns = nullptr);
