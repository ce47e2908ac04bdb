/*
 * Turns a result row's four columns into what an export writes: the stored bytes, the screen text
 * and, where one applies, the number a spreadsheet cell holds. Whole numbers count only within 15
 * digits; Profitability counts only when it narrows to a finite double.
 */
#include "results/ExportCells.h"

#include "text/DisplayText.h"
#include "text/NumberReading.h"

#include <cmath>
#include <cstdint>

namespace {

// A spreadsheet keeps 15 significant digits exactly; a longer whole number stays text so that
// no digit is lost.
constexpr std::int64_t kExactLimit = 999'999'999'999'999;

std::optional<double> ReadExactWholeNumber(const QByteArray& text) {
    const std::optional<std::int64_t> value = ReadWholeNumber(text);
    // Both bounds apply, so a 16-digit negative whole number also stays text.
    if (!value || *value > kExactLimit || *value < -kExactLimit)
        return std::nullopt;
    return static_cast<double>(*value);
}

std::optional<double> ReadFraction(const QByteArray& text) {
    const std::optional<long double> value = ReadProfitability(text);
    if (!value)
        return std::nullopt;
    const double narrowed = static_cast<double>(*value);
    if (!std::isfinite(narrowed))
        return std::nullopt; // beyond what a spreadsheet cell holds: it stays text
    return narrowed;
}

} // namespace

const QByteArray* ExportCellBytes(const ResultRow& row, int column) {
    // Column 0 is the row's topic; columns 1 to 3 map to value indices 0 to 2.
    return column == 0 ? &row.topic : row.value(column - 1);
}

QString ExportCellText(const QByteArray& bytes) {
    return ToDisplayText(bytes);
}

std::optional<double> ExportCellNumber(int column, const QByteArray& text) {
    switch (column) {
    case 1:
    case 2:
        return ReadExactWholeNumber(text);
    case 3:
        return ReadFraction(text);
    default:
        return std::nullopt;
    }
}

bool ReadsAsNumber(const QByteArray& text) {
    return ReadWholeNumber(text) || ReadProfitability(text);
}

bool ExportCellIsUnknown(int column, const QByteArray& text) {
    // Only Profitability can be unknown here.
    return column == 3 && text == ResultRow::kUnknown;
}
