#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

// Leading blanks, an optional sign, decimal digits and nothing after them, within the signed
// 32-bit range. Anything else does not read.
std::optional<std::int32_t> ReadWholeNumber(const QByteArray& text);

// Blanks around it, an optional sign, digits with an optional decimal separator and fraction,
// an optional exponent; no thousands separators.
std::optional<long double> ReadFloatNumber(const QByteArray& text, char decimalSeparator);

// The decimal separator of the user's regional settings (a full stop where none is set).
char RegionalDecimalSeparator();
