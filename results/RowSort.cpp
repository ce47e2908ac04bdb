/*
 * Turns one column of the rows into sort keys, and the keys into the row order that the table
 * applies.
 */
#include "results/RowSort.h"

#include "text/AsciiCase.h"
#include "text/NumberReading.h"

int SortColumn = 0;

SortKeys ReadSortKeys(const std::vector<ResultRow>& rows, int column) {
    SortKeys keys;
    keys.column = column;
    const std::size_t n = rows.size();
    // Only the vector of the sorted column is filled; for a column outside 0 to 3 all stay empty,
    // and ListView1Compare gives 0 for every pair, so the order is kept.
    switch (column) {
    case 0:
        keys.upperTopics.reserve(n);
        for (const ResultRow& row : rows)
            keys.upperTopics.push_back(UpperCaseAscii(row.topic));
        break;
    case 1:
    case 2:
        keys.whole.reserve(n);
        keys.wholeReads.reserve(n);
        for (const ResultRow& row : rows) {
            const QByteArray* value = row.value(column - 1);
            const std::optional<std::int64_t> number =
                value ? ReadWholeNumber(*value) : std::nullopt;
            // An unreadable number stores 0, but wholeReads marks it so the comparison counts it
            // equal to any row.
            keys.whole.push_back(number.value_or(0));
            keys.wholeReads.push_back(number.has_value());
        }
        break;
    case 3:
        keys.real.reserve(n);
        for (const ResultRow& row : rows) {
            const QByteArray* value = row.value(ResultRow::Profitability);
            keys.real.push_back(value ? ReadProfitability(*value) : std::nullopt);
        }
        break;
    default:
        break;
    }
    return keys;
}

std::vector<int> SortedRowOrder(const std::vector<ResultRow>& rows, int column) {
    // With fewer than two rows no keys are read; the order is just the row indexes as they stand.
    if (rows.size() < 2)
        return StableSortOrder(rows.size(), [](int, int) { return 0; });
    const SortKeys keys = ReadSortKeys(rows, column);
    return StableSortOrder(rows.size(),
                           [&keys](int a, int b) { return ListView1Compare(keys, a, b); });
}
