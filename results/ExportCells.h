#pragma once

#include "results/ResultRow.h"

#include <QByteArray>
#include <QString>
#include <optional>

// How the table's cells go out to spreadsheets. The texts are those the screen shows; a value
// that reads as a number becomes a number in a workbook and is never mistaken for a formula.

// The four column captions, in the table's order.
inline constexpr const char* kExportHeader[4] = {"Topic", "Demand", "Supply", "Profitability"};

// The bytes of a column (0 Topic, 1 Demand, 2 Supply, 3 Profitability) of a row, or nullptr
// for a value that a row still being built does not hold yet.
const QByteArray* ExportCellBytes(const ResultRow& row, int column);

// The text as the table shows it on the screen.
QString ExportCellText(const QByteArray& bytes);

// The number a Demand, Supply or Profitability text stands for, read as the table's sort reads
// it: whole numbers for Demand and Supply, Profitability with either decimal mark.
// A whole number becomes a number only up to 15 digits, which a spreadsheet keeps exactly;
// a longer one stays text so no digit is lost.
// The Topic column never yields a number.
std::optional<double> ExportCellNumber(int column, const QByteArray& text);

// Whether a text reads as a number in either form, whole or with a fraction.
bool ReadsAsNumber(const QByteArray& text);

// Whether the cell stays empty in an export: a Profitability the rating could not work out
// (ResultRow::kUnknown) is no figure, and a spreadsheet shows an unknown as an empty cell.
bool ExportCellIsUnknown(int column, const QByteArray& text);
