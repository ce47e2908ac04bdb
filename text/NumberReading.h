#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

// Leading blanks, an optional sign, decimal digits and nothing after them, within the signed
// 64-bit range. Anything else does not read. Demand and Supply are read this way wherever they
// count as whole numbers (the sort, the filter, the spreadsheet export): the web counts pages
// in billions, so 32 bits would leave the most crowded niches unreadable.
std::optional<std::int64_t> ReadWholeNumber(const QByteArray& text);

// The same reading held to the signed 32-bit range, for numbers that never need more: the
// filter's threshold field and an HTTP status code.
std::optional<std::int32_t> ReadSmallWholeNumber(const QByteArray& text);

// A Demand or Supply as the rating and the opportunity map read it: commas, full stops and
// blanks dropped (a count as a page prints it, "1,234,567"), then decimal digits only, no sign,
// within the signed 64-bit range. The two read alike, so a row is rated exactly when it can be
// plotted.
std::optional<std::int64_t> ReadCount(const QByteArray& text);

// Blanks around it, an optional sign, digits with an optional decimal separator and fraction,
// an optional exponent; no thousands separators.
std::optional<long double> ReadFloatNumber(const QByteArray& text, char decimalSeparator);

// A Profitability as every reader takes it (the sort, the map, the exports): ReadFloatNumber
// with a full stop or a comma as the decimal mark. The rating writes the user's separator, so a
// results file made under one locale holds the other's mark when opened under another; since a
// Profitability never holds thousands separators, either mark reads one way only.
std::optional<long double> ReadProfitability(const QByteArray& text);

// The decimal separator of the user's regional settings (a full stop where none is set).
char RegionalDecimalSeparator();
