#include "import/ImportFigures.h"

#include "Market.h"

#include <QString>

#include <array>
#include <cmath>
#include <optional>

namespace market {

namespace {

// A whole number that may have run past what an unsigned 64-bit number holds.
struct Whole {
    unsigned long long value = 0;
    bool saturated = false;

    void append(unsigned digit) {
        if (saturated || __builtin_mul_overflow(value, 10ULL, &value) ||
            __builtin_add_overflow(value, digit, &value))
            saturated = true;
    }
    void multiply(unsigned long long factor) {
        if (saturated || __builtin_mul_overflow(value, factor, &value))
            saturated = true;
    }
    void add(unsigned long long more) {
        if (saturated || __builtin_add_overflow(value, more, &value))
            saturated = true;
    }
};

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Blanks and apostrophes only ever group thousands.
bool IsGroupingOnly(QChar c) {
    return c == u' ' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2009' || c == u'\'' ||
           c == u'\u2019';
}

bool IsSeparator(QChar c) {
    return c == u',' || c == u'.' || IsGroupingOnly(c);
}

bool IsDash(QChar c) {
    return c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u'\u2212';
}

DecimalMark MarkOf(QChar decimal) {
    return decimal == u',' ? DecimalMark::Comma : DecimalMark::Dot;
}

// A run of digits and the separator that stands before it (none for the first).
struct DigitRun {
    QChar separator;
    QStringView digits;
};

// A figure's runs, held without allocating: a count of 2^63 has seven groups.
class DigitRuns {
public:
    static constexpr std::size_t kMax = 16;
    bool push_back(const DigitRun& run) {
        if (size_ == kMax)
            return false;
        runs_[size_++] = run;
        return true;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const DigitRun& operator[](std::size_t i) const { return runs_[i]; }
    const DigitRun& front() const { return runs_[0]; }
    const DigitRun& back() const { return runs_[size_ - 1]; }

private:
    std::array<DigitRun, kMax> runs_; // only the first size_ are set
    std::size_t size_ = 0;
};

// "1.230.000" as runs; false when the text is not digits parted by single separators.
bool SplitRuns(QStringView text, DigitRuns& runs) {
    qsizetype pos = 0;
    QChar separator;
    while (pos < text.size()) {
        const qsizetype start = pos;
        while (pos < text.size() && IsDigit(text[pos]))
            ++pos;
        if (pos == start)
            return false;
        if (!runs.push_back({separator, text.sliced(start, pos - start)}))
            return false;
        if (pos == text.size())
            break;
        separator = text[pos];
        if (!IsSeparator(separator))
            return false;
        ++pos;
    }
    return !runs.empty();
}

// What a figure's separators mean: which one (if any) is the decimal mark.
struct SeparatorMeaning {
    bool valid = false;
    bool ambiguous = false;
    bool dependsOnMark = false;
    QChar decimal; // null when the figure has no fraction
    DecimalMark shows = DecimalMark::Unknown;
};

SeparatorMeaning MeaningOf(const DigitRuns& runs, DecimalMark mark) {
    SeparatorMeaning out;
    out.valid = true;
    if (runs.size() == 1)
        return out;
    const QChar last = runs.back().separator;
    QChar grouping;
    for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
        if (!grouping.isNull() && runs[i].separator != grouping)
            return {};
        grouping = runs[i].separator;
    }
    if (IsGroupingOnly(last)) {
        out.valid = grouping.isNull() || grouping == last;
        return out;
    }
    if (!grouping.isNull()) {
        // "1.234,5": the last one, being another, is the decimal mark; "1.230.000": one kind,
        // repeated, groups thousands.
        if (grouping != last) {
            out.decimal = last;
            out.shows = MarkOf(last);
        } else {
            out.shows = last == u',' ? DecimalMark::Dot : DecimalMark::Comma;
        }
        return out;
    }
    // A lone "." or ",": a group has exactly three digits after one to three leading ones.
    const QStringView lead = runs.front().digits;
    const bool couldGroup = runs.back().digits.size() == 3 && lead.size() <= 3 && lead[0] != u'0';
    if (!couldGroup) {
        out.decimal = last;
        out.shows = MarkOf(last);
        return out;
    }
    out.dependsOnMark = true;
    if (mark == DecimalMark::Unknown) {
        out.ambiguous = last == u'.';
    } else if (MarkOf(last) == mark) {
        out.decimal = last;
    }
    return out;
}

struct Single {
    FigureReading::Outcome outcome = FigureReading::Unreadable;
    Whole value;
    bool dependsOnMark = false;
    DecimalMark shows = DecimalMark::Unknown;
};

unsigned long long MultiplierOf(QChar suffix) {
    switch (suffix.toUpper().unicode()) {
    case u'K':
        return 1'000;
    case u'M':
        return 1'000'000;
    case u'B':
        return 1'000'000'000;
    default:
        return 1;
    }
}

// One figure without a range: grouped digits, a fraction before K, M or B.
Single ReadSingle(QStringView text, DecimalMark mark) {
    Single out;
    text = text.trimmed();
    unsigned long long multiplier = 1;
    if (!text.isEmpty() && (multiplier = MultiplierOf(text.back())) > 1)
        text = text.chopped(1).trimmed();
    DigitRuns parts;
    if (!SplitRuns(text, parts))
        return out;
    const DigitRuns* runs = &parts;
    const SeparatorMeaning meaning = MeaningOf(*runs, mark);
    if (!meaning.valid)
        return out;
    const std::size_t wholeRuns = meaning.decimal.isNull() ? runs->size() : runs->size() - 1;
    for (std::size_t i = 1; i < wholeRuns; ++i)
        if ((*runs)[i].digits.size() != 3 || (*runs)[0].digits.size() > 3)
            return out; // a group of thousands has three digits, after one to three
    // Only a well-formed figure tells anything: "30.11.2026" is a date.
    out.dependsOnMark = meaning.dependsOnMark;
    out.shows = meaning.shows;
    if (meaning.ambiguous) {
        out.outcome = FigureReading::Ambiguous;
        return out;
    }
    for (std::size_t i = 0; i < wholeRuns; ++i)
        for (QChar c : (*runs)[i].digits)
            out.value.append(c.unicode() - u'0');
    out.value.multiply(multiplier);
    if (!meaning.decimal.isNull()) {
        if (multiplier == 1)
            return out; // "12.5" searches: not a count
        unsigned long long fraction = 0, scale = 1;
        const QStringView digits = runs->back().digits.first(
            std::min<qsizetype>(runs->back().digits.size(), 9)); // finer than a unit: no effect
        for (QChar c : digits) {
            fraction = fraction * 10 + (c.unicode() - u'0');
            scale *= 10;
        }
        out.value.add(fraction * multiplier / scale);
    }
    out.outcome = FigureReading::Read;
    return out;
}

FigureReading FromValue(const Whole& value) {
    FigureReading out;
    out.outcome = FigureReading::Read;
    const auto cap = static_cast<unsigned long long>(Market::kMaxCount);
    out.capped = value.saturated || value.value > cap;
    out.value = static_cast<long long>(out.capped ? cap : value.value);
    return out;
}

FigureReading FromSingle(const Single& single) {
    FigureReading out = single.outcome == FigureReading::Read ? FromValue(single.value)
                                                              : FigureReading{single.outcome};
    out.dependsOnMark = single.dependsOnMark;
    out.shows = single.shows;
    return out;
}

} // namespace

FigureReading ReadFigure(QStringView cell, DecimalMark mark) {
    const QStringView text = cell.trimmed();
    if (text.isEmpty() || (!IsDigit(text[0]) && !IsDash(text[0])))
        return {text.isEmpty() ? FigureReading::Missing : FigureReading::Unreadable};
    bool onlyDashes = true;
    for (QChar c : text)
        onlyDashes = onlyDashes && IsDash(c);
    if (onlyDashes)
        return {FigureReading::Missing};

    if (text.back() == u'%') { // not a count, but it shows the file's decimal mark
        FigureReading out{FigureReading::Unreadable};
        out.shows = ReadSingle(text.chopped(1), mark).shows;
        return out;
    }
    if (text.back() == u'+') // "10,000+": at least that many
        return FromSingle(ReadSingle(text.chopped(1), mark));

    const Single single = ReadSingle(text, mark);
    if (single.outcome != FigureReading::Unreadable)
        return FromSingle(single);
    // A range: the first dash after the first character splits it.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!IsDash(text[i]))
            continue;
        const Single low = ReadSingle(text.first(i), mark);
        const Single high = ReadSingle(text.sliced(i + 1), mark);
        FigureReading out{FigureReading::Unreadable};
        if (low.outcome == FigureReading::Read && high.outcome == FigureReading::Read) {
            const bool lowFirst = low.value.saturated == high.value.saturated
                                      ? low.value.value <= high.value.value
                                      : high.value.saturated;
            out = FromValue(lowFirst ? low.value : high.value);
        } else if (low.outcome != FigureReading::Unreadable &&
                   high.outcome != FigureReading::Unreadable) {
            out.outcome = FigureReading::Ambiguous;
        }
        out.dependsOnMark = low.dependsOnMark || high.dependsOnMark;
        out.shows = low.shows != DecimalMark::Unknown ? low.shows : high.shows;
        return out;
    }
    return FromSingle(single);
}

FigureReading ReadNumberCell(QStringView cell) {
    const QStringView text = cell.trimmed();
    if (text.isEmpty())
        return {FigureReading::Missing};
    bool digitsOnly = true;
    for (QChar c : text)
        digitsOnly = digitsOnly && IsDigit(c);
    if (digitsOnly) { // exact, however many digits
        Whole whole;
        for (QChar c : text)
            whole.append(c.unicode() - u'0');
        return FromValue(whole);
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !(number >= 0))
        return {FigureReading::Unreadable};
    Whole whole;
    // 2^63 and beyond, as a double, no longer fits a signed 64-bit count.
    if (number >= 9.2233720368547758e18)
        whole.saturated = true;
    else
        whole.value = static_cast<unsigned long long>(std::floor(number));
    return FromValue(whole);
}

} // namespace market
