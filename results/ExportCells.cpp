#include "results/ExportCells.h"

#include "text/DisplayText.h"
#include "text/NumberReading.h"

#include <cmath>

namespace {

constexpr int kExactDigits = 15;

// Leading blanks, an optional sign and decimal digits with nothing after them, at most 15
// significant digits.
std::optional<double> ReadLongWholeNumber(const QByteArray& text) {
    const char* p = text.constData();
    const char* const end = p + text.size();
    while (p < end && *p == ' ')
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end)
        return std::nullopt;
    double value = 0;
    int significant = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        if (significant > 0 || *p != '0')
            ++significant;
        if (significant > kExactDigits)
            return std::nullopt;
        value = value * 10 + (*p - '0');
    }
    return negative ? -value : value;
}

std::optional<double> ReadFraction(const QByteArray& text, char decimalSeparator) {
    const std::optional<long double> value = ReadFloatNumber(text, decimalSeparator);
    if (!value)
        return std::nullopt;
    const double narrowed = static_cast<double>(*value);
    if (!std::isfinite(narrowed))
        return std::nullopt; // beyond what a spreadsheet cell holds: it stays text
    return narrowed;
}

} // namespace

const QByteArray* ExportCellBytes(const ResultRow& row, int column) {
    return column == 0 ? &row.topic : row.value(column - 1);
}

QString ExportCellText(const QByteArray& bytes) {
    return ToDisplayText(bytes);
}

std::optional<double> ExportCellNumber(int column, const QByteArray& text, char decimalSeparator) {
    switch (column) {
    case 1:
    case 2:
        return ReadLongWholeNumber(text);
    case 3:
        return ReadFraction(text, decimalSeparator);
    default:
        return std::nullopt;
    }
}

bool ReadsAsNumber(const QByteArray& text, char decimalSeparator) {
    return ReadLongWholeNumber(text) || ReadFloatNumber(text, decimalSeparator);
}
