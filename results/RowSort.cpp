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

// Column 1 puts the largest first, column 2 the smallest; the difference is taken in 64 bits
// so that extreme values cannot overflow.
int CompareWhole(std::optional<std::int32_t> a, std::optional<std::int32_t> b, int column) {
    if (!a || !b)
        return 0;
    const std::int64_t difference = column == 1 ? std::int64_t(*b) - *a : std::int64_t(*a) - *b;
    return Sign(difference);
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
    std::vector<std::optional<std::int32_t>> whole;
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

// A stable bottom-up merge sort over row indices. Each merge step moves exactly one index from
// one of two runs to the output, whatever the comparison says, so the sort always ends after
// the same number of steps and yields every row once, even when the comparison is not a
// consistent order (an unreadable value equals every row while its neighbours differ).
std::vector<int> SortedRowOrder(const std::vector<ResultRow>& rows, int column,
                                char decimalSeparator) {
    const std::size_t n = rows.size();
    std::vector<int> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<int>(i);
    if (n < 2)
        return order;

    const SortKeys keys = MakeKeys(rows, column, decimalSeparator);
    std::vector<int> buffer(n);
    std::vector<int>* from = &order;
    std::vector<int>* to = &buffer;
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t middle = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::size_t i = left;
            std::size_t j = middle;
            std::size_t out = left;
            // The right run's row goes first only when the left one must go after it, so rows
            // that compare equal keep their order.
            while (i < middle && j < right) {
                if (keys.compare((*from)[i], (*from)[j]) > 0)
                    (*to)[out++] = (*from)[j++];
                else
                    (*to)[out++] = (*from)[i++];
            }
            while (i < middle)
                (*to)[out++] = (*from)[i++];
            while (j < right)
                (*to)[out++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    return std::move(*from);
}
