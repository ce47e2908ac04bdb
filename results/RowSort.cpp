#include "results/RowSort.h"

#include "text/AsciiCase.h"
#include "text/NumberReading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

int SortColumn = 0;

namespace {

int CompareTopics(const QByteArray& a, const QByteArray& b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int ca = static_cast<unsigned char>(UpperAscii(a[i]));
        const int cb = static_cast<unsigned char>(UpperAscii(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    return static_cast<int>(a.size() - b.size());
}

template <typename T> int Sign(T value) {
    return (value > T(0)) - (value < T(0));
}

// Column 1 puts the largest first, column 2 the smallest. The values are compared rather than
// subtracted, since the difference of two 64-bit values may not fit in 64 bits.
int CompareWhole(std::optional<std::int64_t> a, std::optional<std::int64_t> b, int column) {
    if (!a || !b)
        return 0;
    const int ascending = (*a > *b) - (*a < *b);
    return column == 1 ? -ascending : ascending;
}

// The difference is rounded to a whole number, halves to the even neighbour, and its sign is
// the result. That rounding gives 0 exactly when the difference is at most one half either way
// (a half goes to the even 0), and otherwise keeps the sign, so the test below is the same rule
// without depending on the floating-point rounding mode in force.
int CompareProfit(std::optional<long double> a, std::optional<long double> b) {
    if (!a || !b)
        return 0;
    const long double difference = *b - *a; // extended precision
    if (std::fabs(difference) <= 0.5L)
        return 0;
    return Sign(difference);
}

// Each row's sort key, worked out once so that a sort of many rows reads every text only once.
// A comparison of two keys gives exactly what ListView1Compare gives for the two rows.
struct SortKeys {
    int column = 0;
    std::vector<std::optional<std::int64_t>> whole;
    std::vector<std::optional<long double>> real;
    std::vector<QByteArray> upperTopics;

    int compare(int a, int b) const {
        const std::size_t ia = static_cast<std::size_t>(a);
        const std::size_t ib = static_cast<std::size_t>(b);
        switch (column) {
        case 0: {
            // After mapping, byte-wise unsigned order with the shorter text first is what the
            // character-by-character rule amounts to.
            const QByteArray& ta = upperTopics[ia];
            const QByteArray& tb = upperTopics[ib];
            const std::size_t common = static_cast<std::size_t>(std::min(ta.size(), tb.size()));
            const int byBytes = common ? std::memcmp(ta.constData(), tb.constData(), common) : 0;
            if (byBytes != 0)
                return byBytes;
            return Sign(ta.size() - tb.size());
        }
        case 1:
        case 2:
            return CompareWhole(whole[ia], whole[ib], column);
        case 3:
            return CompareProfit(real[ia], real[ib]);
        default:
            return 0;
        }
    }
};

SortKeys MakeKeys(const std::vector<ResultRow>& rows, int column, char decimalSeparator) {
    SortKeys keys;
    keys.column = column;
    const std::size_t n = rows.size();
    switch (column) {
    case 0:
        keys.upperTopics.reserve(n);
        for (const ResultRow& row : rows)
            keys.upperTopics.push_back(UpperCaseAscii(row.topic));
        break;
    case 1:
    case 2:
        keys.whole.reserve(n);
        for (const ResultRow& row : rows) {
            const QByteArray* value = row.value(column - 1);
            keys.whole.push_back(value ? ReadWholeNumber(*value) : std::nullopt);
        }
        break;
    case 3:
        keys.real.reserve(n);
        for (const ResultRow& row : rows) {
            const QByteArray* value = row.value(ResultRow::Profitability);
            keys.real.push_back(value ? ReadFloatNumber(*value, decimalSeparator) : std::nullopt);
        }
        break;
    default:
        break;
    }
    return keys;
}

} // namespace

int ListView1Compare(const ResultRow& a, const ResultRow& b, int sortColumn,
                     char decimalSeparator) {
    switch (sortColumn) {
    case 0:
        return CompareTopics(a.topic, b.topic);
    case 1:
    case 2: {
        const QByteArray* va = a.value(sortColumn - 1);
        const QByteArray* vb = b.value(sortColumn - 1);
        if (!va || !vb)
            return 0;
        return CompareWhole(ReadWholeNumber(*va), ReadWholeNumber(*vb), sortColumn);
    }
    case 3: {
        const QByteArray* va = a.value(ResultRow::Profitability);
        const QByteArray* vb = b.value(ResultRow::Profitability);
        if (!va || !vb)
            return 0;
        return CompareProfit(ReadFloatNumber(*va, decimalSeparator),
                             ReadFloatNumber(*vb, decimalSeparator));
    }
    default:
        return 0;
    }
}

std::vector<int> SortedRowOrder(const std::vector<ResultRow>& rows, int column,
                                char decimalSeparator) {
    if (rows.size() < 2)
        return StableSortOrder(rows.size(), [](int, int) { return 0; });
    const SortKeys keys = MakeKeys(rows, column, decimalSeparator);
    return StableSortOrder(rows.size(), [&keys](int a, int b) { return keys.compare(a, b); });
}
