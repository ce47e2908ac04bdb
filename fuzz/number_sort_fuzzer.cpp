// The number readers and the row sort.
//  - ReadWholeNumber and ReadFloatNumber accept exactly the texts of their written form and
//    give the value those texts stand for.
//  - The sort returns a permutation of the rows under any comparison, even one that is no
//    order at all, and equals a stable sort whenever the comparison is a total order.
//  - A kept row handle follows its row through sorts and deletions of other rows.
#include "fuzz/FuzzCheck.h"
#include "results/ResultsTable.h"
#include "results/RowSort.h"
#include "text/NumberReading.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Blanks, an optional sign, one or more digits and nothing else; the value from the digits
// with leading zeros set aside, compared with the 64-bit bounds as decimal texts.
std::optional<std::int64_t> WholeByDefinition(const QByteArray& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    QByteArray digits = text.mid(i);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), IsDigit))
        return std::nullopt;
    while (digits.size() > 1 && digits[0] == '0')
        digits.remove(0, 1);
    const QByteArray bound = negative ? "9223372036854775808" : "9223372036854775807";
    if (digits.size() > bound.size() || (digits.size() == bound.size() && digits > bound))
        return std::nullopt;
    const unsigned long long magnitude = std::stoull(digits.toStdString());
    return negative ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

// Blanks around it, a sign, digits with an optional separator and fraction (one digit at
// least in all), an optional exponent with digits; the value as the C library reads the same
// text written with a full stop, and nothing when it lies outside the extended range.
std::optional<long double> FloatByDefinition(const QByteArray& text, char separator) {
    const QByteArray& t = text;
    qsizetype b = 0;
    qsizetype e = t.size();
    while (b < e && t[b] == ' ')
        ++b;
    while (e > b && t[e - 1] == ' ')
        --e;
    const QByteArray body = t.mid(b, e - b);
    qsizetype i = 0;
    std::string normal;
    if (i < body.size() && (body[i] == '+' || body[i] == '-'))
        normal.push_back(body[i++]);
    int digits = 0;
    while (i < body.size() && IsDigit(body[i])) {
        normal.push_back(body[i++]);
        ++digits;
    }
    if (i < body.size() && body[i] == separator) {
        ++i;
        normal.push_back('.');
        while (i < body.size() && IsDigit(body[i])) {
            normal.push_back(body[i++]);
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        normal.push_back(body[i++]);
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            normal.push_back(body[i++]);
        int exponentDigits = 0;
        while (i < body.size() && IsDigit(body[i])) {
            normal.push_back(body[i++]);
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != body.size())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long double value = std::strtold(normal.c_str(), &end);
    if (errno == ERANGE || end != normal.c_str() + normal.size())
        return std::nullopt;
    return value;
}

// Texts drawn mostly from what numbers and their near misses are made of.
QByteArray NumberishText(FuzzedDataProvider& input) {
    static const char kPieces[] = " +-0123456789.,eE?x";
    QByteArray text;
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 14);
    for (std::size_t i = 0; i < length && input.remaining_bytes() > 0; ++i) {
        const std::uint8_t b = input.ConsumeIntegral<std::uint8_t>();
        text.append(b < 224 ? kPieces[b % (sizeof kPieces - 1)] : static_cast<char>(b));
    }
    return text;
}

ResultRow RandomRow(FuzzedDataProvider& input, int identity) {
    ResultRow row;
    // A short topic from a few letters, so that equal and case-equal topics are frequent; the
    // identity at the end tells rows apart without changing how often topics tie.
    const std::string topic = input.ConsumeRandomLengthString(3);
    row.topic = QByteArray(topic.data(), static_cast<qsizetype>(topic.size())) + '\0' +
                QByteArray::number(identity);
    const int values = input.ConsumeIntegralInRange(0, 3);
    for (int v = 0; v < values; ++v)
        row.values.append(NumberishText(input));
    return row;
}

bool IsPermutation(const std::vector<int>& order, std::size_t count) {
    if (order.size() != count)
        return false;
    std::vector<bool> seen(count, false);
    for (const int i : order) {
        if (i < 0 || static_cast<std::size_t>(i) >= count || seen[static_cast<std::size_t>(i)])
            return false;
        seen[static_cast<std::size_t>(i)] = true;
    }
    return true;
}

void CheckNumberReaders(FuzzedDataProvider& input) {
    const QByteArray text = NumberishText(input);
    FUZZ_CHECK(ReadWholeNumber(text) == WholeByDefinition(text));
    const char separator = input.ConsumeBool() ? '.' : ',';
    const std::optional<long double> got = ReadFloatNumber(text, separator);
    const std::optional<long double> expected = FloatByDefinition(text, separator);
    FUZZ_CHECK(got.has_value() == expected.has_value());
    FUZZ_CHECK(!got || *got == *expected);
}

void CheckSortUnderAnyComparison(FuzzedDataProvider& input) {
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 40);
    // The comparison answers from the input, one byte per question: no order at all.
    const std::vector<std::uint8_t> answers = input.ConsumeBytes<std::uint8_t>(256);
    std::size_t asked = 0;
    const std::vector<int> order = StableSortOrder(count, [&](int, int) {
        const std::uint8_t a = answers.empty() ? 0 : answers[asked++ % answers.size()];
        return static_cast<int>(a % 3) - 1;
    });
    FUZZ_CHECK(IsPermutation(order, count));

    // A total order on keys: the same as a stable sort.
    std::vector<std::uint8_t> keys = input.ConsumeBytes<std::uint8_t>(count);
    keys.resize(count, 0);
    const std::vector<int> byKeys =
        StableSortOrder(count, [&](int a, int b) { return int(keys[a] % 5) - int(keys[b] % 5); });
    std::vector<int> expected(count);
    for (std::size_t i = 0; i < count; ++i)
        expected[i] = static_cast<int>(i);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return keys[a] % 5 < keys[b] % 5; });
    FUZZ_CHECK(byKeys == expected);
}

// Whether the column's comparison is a total order on these rows: the topics always are; the
// whole-number columns when every row holds a value that reads.
bool ColumnIsTotalOrder(const std::vector<ResultRow>& rows, int column) {
    if (column == 0)
        return true;
    if (column == 3)
        return false; // differences of one half or less count as equal: not transitive
    return std::all_of(rows.begin(), rows.end(), [column](const ResultRow& row) {
        const QByteArray* value = row.value(column - 1);
        return value && ReadWholeNumber(*value).has_value();
    });
}

void CheckRowSortAndHandles(FuzzedDataProvider& input) {
    const int count = input.ConsumeIntegralInRange(0, 24);
    std::vector<ResultRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(RandomRow(input, i));
    const int column = input.ConsumeIntegralInRange(0, 3);

    const std::vector<int> order = SortedRowOrder(rows, column);
    FUZZ_CHECK(IsPermutation(order, rows.size()));
    if (ColumnIsTotalOrder(rows, column)) {
        std::vector<int> expected(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            expected[i] = static_cast<int>(i);
        const SortKeys keys = ReadSortKeys(rows, column);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return ListView1Compare(keys, a, b) < 0; });
        FUZZ_CHECK(order == expected);
    }

    // The table sorts the same way, and kept handles follow their rows.
    ResultsTable table;
    table.replaceRows(rows);
    std::vector<ResultsTable::RowHandle> handles;
    for (int i = 0; i < count; ++i)
        handles.emplace_back(table.index(i, 0));
    std::vector<QByteArray> topicOf;
    for (const ResultRow& row : rows)
        topicOf.push_back(row.topic);

    for (int step = 0; step < 4 && input.remaining_bytes() > 0; ++step) {
        if (input.ConsumeBool() && table.count() > 0) {
            const int doomed = input.ConsumeIntegralInRange(0, table.count() - 1);
            const QByteArray doomedTopic = table.rowAt(doomed).topic;
            table.deleteRow(doomed);
            for (std::size_t h = 0; h < handles.size(); ++h) {
                if (topicOf[h] == doomedTopic)
                    FUZZ_CHECK(!handles[h].isValid());
            }
        } else {
            const std::vector<ResultRow> before = table.rows();
            const int by = input.ConsumeIntegralInRange(0, 3);
            table.sortByColumn(by);
            const std::vector<int> expected = SortedRowOrder(before, by);
            FUZZ_CHECK(table.count() == static_cast<int>(before.size()));
            for (std::size_t place = 0; place < expected.size(); ++place) {
                FUZZ_CHECK(table.rowAt(static_cast<int>(place)).topic ==
                           before[static_cast<std::size_t>(expected[place])].topic);
            }
        }
        for (std::size_t h = 0; h < handles.size(); ++h) {
            if (handles[h].isValid())
                FUZZ_CHECK(table.rowAt(handles[h].row()).topic == topicOf[h]);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        CheckNumberReaders(input);
        break;
    case 1:
        CheckSortUnderAnyComparison(input);
        break;
    default:
        CheckRowSortAndHandles(input);
        break;
    }
    return 0;
}
