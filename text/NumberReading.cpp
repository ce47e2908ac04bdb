#include "text/NumberReading.h"

#include <QLocale>
#include <QString>

#include <charconv>
#include <string>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::int32_t> ReadWholeNumber(const QByteArray& text) {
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
    // Accumulate as a magnitude in 64 bits and stop as soon as it leaves the 32-bit range, so
    // a long run of digits cannot overflow the accumulator.
    constexpr std::int64_t kLimit = 2147483648LL; // magnitude of the smallest value
    std::int64_t magnitude = 0;
    for (; p < end; ++p) {
        if (!IsDigit(*p))
            return std::nullopt;
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > kLimit)
            return std::nullopt;
    }
    if (!negative && magnitude == kLimit)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<long double> ReadFloatNumber(const QByteArray& text, char decimalSeparator) {
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;

    // The text is checked here against the accepted form and rewritten with a full stop, so
    // the conversion below never depends on the C library's locale.
    std::string normal;
    normal.reserve(static_cast<std::size_t>(end - p) + 2);
    if (p < end && (*p == '+' || *p == '-')) {
        if (*p == '-')
            normal.push_back('-');
        ++p;
    }
    int mantissaDigits = 0;
    for (; p < end && IsDigit(*p); ++p, ++mantissaDigits)
        normal.push_back(*p);
    if (p < end && *p == decimalSeparator) {
        ++p;
        normal.push_back('.');
        for (; p < end && IsDigit(*p); ++p, ++mantissaDigits)
            normal.push_back(*p);
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        normal.push_back('e');
        if (p < end && (*p == '+' || *p == '-')) {
            normal.push_back(*p);
            ++p;
        }
        int exponentDigits = 0;
        for (; p < end && IsDigit(*p); ++p, ++exponentDigits)
            normal.push_back(*p);
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (p != end)
        return std::nullopt;

    long double value = 0;
    const char* first = normal.data();
    const char* last = first + normal.size();
    const std::from_chars_result result =
        std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != last)
        return std::nullopt; // out of the range of the extended type
    return value;
}

char RegionalDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() <= 0xFF)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}
