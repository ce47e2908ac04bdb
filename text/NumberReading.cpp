#include "text/NumberReading.h"

#include "text/TextUtils.h"

#include <QLocale>
#include <QString>

#include <charconv>
#include <limits>
#include <string>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::int64_t> ReadWholeNumber(const QByteArray& text) {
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
    // The magnitude is gathered unsigned and checked before every step, so a long run of
    // digits cannot overflow it; the smallest value's magnitude is one past the largest's.
    constexpr std::uint64_t kLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
    std::uint64_t magnitude = 0;
    for (; p < end; ++p) {
        if (!IsDigit(*p))
            return std::nullopt;
        const unsigned digit = static_cast<unsigned>(*p - '0');
        // Compared with constants, so the check costs no division per digit.
        if (magnitude > kLimit / 10 || (magnitude == kLimit / 10 && digit > kLimit % 10))
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative)
        return magnitude == kLimit ? std::nullopt
                                   : std::optional<std::int64_t>(std::int64_t(magnitude));
    // Unsigned negation wraps to the two's complement, which the conversion keeps.
    return static_cast<std::int64_t>(0 - magnitude);
}

std::optional<std::int32_t> ReadSmallWholeNumber(const QByteArray& text) {
    const std::optional<std::int64_t> value = ReadWholeNumber(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<std::int64_t> ReadCount(const QByteArray& text) {
    const QByteArray digits = StripNumberPunctuation(text);
    // No blanks are left, and a sign is no part of a count.
    if (digits.isEmpty() || !IsDigit(digits.front()))
        return std::nullopt;
    return ReadWholeNumber(digits);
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

std::optional<long double> ReadProfitability(const QByteArray& text) {
    // A text holding a comma reads only with the comma as its mark, any other only with the
    // full stop: one pass over the text, one reading.
    return ReadFloatNumber(text, text.contains(',') ? ',' : '.');
}

char RegionalDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() <= 0xFF)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}
