#include "import/ImportFigures.h"

#include "Market.h"

#include <optional>

namespace market {

namespace {

// Large enough to say "above the cap" after any multiplier, small enough never to overflow.
constexpr unsigned long long kSaturated = 1'000'000'000'000'000ULL;

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool IsGroupSeparator(QChar c) {
    return c == u',' || c == u' ' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2009';
}

bool IsDash(QChar c) {
    return c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u'\u2212';
}

// Digits of Text from Pos on, accumulated into Value (saturating); the count of digits read.
int ReadDigits(QStringView text, qsizetype& pos, unsigned long long& value) {
    int count = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        value =
            std::min(kSaturated, value * 10 + static_cast<unsigned>(text[pos].unicode() - u'0'));
        ++pos;
        ++count;
    }
    return count;
}

// One figure without a range: grouped digits, an optional fraction, an optional K or M.
std::optional<unsigned long long> ReadSingle(QStringView text) {
    text = text.trimmed();
    unsigned long long multiplier = 1;
    if (!text.isEmpty()) {
        const QChar last = text.back().toUpper();
        if (last == u'K' || last == u'M') {
            multiplier = last == u'K' ? 1'000 : 1'000'000;
            text = text.chopped(1).trimmed();
        }
    }
    qsizetype pos = 0;
    unsigned long long whole = 0;
    const int lead = ReadDigits(text, pos, whole);
    if (lead == 0)
        return std::nullopt;
    // Thousands groups: one separator throughout, three digits each, after at most three digits.
    QChar groupSeparator;
    while (pos < text.size() && IsGroupSeparator(text[pos])) {
        const QChar separator = text[pos];
        qsizetype next = pos + 1;
        unsigned long long grown = whole;
        const int digits = ReadDigits(text, next, grown);
        const bool endsGroup = next == text.size() || !IsDigit(text[next]);
        if (digits != 3 || !endsGroup || lead > 3 ||
            (!groupSeparator.isNull() && separator != groupSeparator))
            break;
        groupSeparator = separator;
        whole = grown;
        pos = next;
    }
    // A fraction only before K or M: "1.5M", or "1,5M" where a comma cannot be a group.
    unsigned long long fraction = 0;
    unsigned long long scale = 1;
    if (pos < text.size() && multiplier > 1 &&
        (text[pos] == u'.' || (text[pos] == u',' && groupSeparator.isNull()))) {
        qsizetype next = pos + 1;
        int digits = 0;
        while (next < text.size() && IsDigit(text[next]) && digits < 9) {
            fraction = fraction * 10 + static_cast<unsigned>(text[next].unicode() - u'0');
            scale *= 10;
            ++next;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        while (next < text.size() && IsDigit(text[next])) // finer than a unit: no effect
            ++next;
        pos = next;
    }
    if (pos != text.size())
        return std::nullopt;
    const unsigned long long value = whole >= kSaturated / multiplier
                                         ? kSaturated
                                         : whole * multiplier + fraction * multiplier / scale;
    return value;
}

FigureReading FromValue(unsigned long long value) {
    FigureReading out;
    out.outcome = FigureReading::Read;
    const auto cap = static_cast<unsigned long long>(Market::kMaxCount);
    out.capped = value > cap;
    out.value = static_cast<long long>(out.capped ? cap : value);
    return out;
}

} // namespace

FigureReading ReadFigure(QStringView cell) {
    const QStringView text = cell.trimmed();
    bool onlyDashes = true;
    for (QChar c : text)
        onlyDashes = onlyDashes && IsDash(c);
    if (onlyDashes) // also the blank cell
        return {FigureReading::Missing};

    if (auto value = ReadSingle(text))
        return FromValue(*value);
    // A range: the first dash after the first character splits it.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!IsDash(text[i]))
            continue;
        auto low = ReadSingle(text.first(i));
        auto high = ReadSingle(text.sliced(i + 1));
        if (low && high)
            return FromValue(std::min(*low, *high));
        break;
    }
    return {FigureReading::Unreadable};
}

} // namespace market
