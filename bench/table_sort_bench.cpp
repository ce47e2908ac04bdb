/*
 * Times sorting a ResultsTable of 100,000 rows and filling one row by row, using rows shaped like
 * research output. RealisticRows uses a fixed seed, so every run works on the same data. The table
 * sort benchmark reloads the unsorted rows while the timer is paused, so only the sort itself is
 * measured. SortedRowOrder is timed on the bare rows with no table. The append benchmark builds a
 * new table in each round through appendRow, setTopic and appendValue.
 */
#include "results/ResultsTable.h"
#include "results/RowSort.h"
#include "text/NumberReading.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kRows = 100000;

// Values like a research run leaves: demand and supply digit strings, some supplies unknown,
// profitability with two decimals and the regional separator.
std::vector<ResultRow> RealisticRows(int count) {
    // A fixed seed makes every run generate the same rows, so timings can be compared.
    std::mt19937 random(20240601);
    // Profitability is written with the separator of the current region, so the sort has to read
    // numbers the way they appear for the user.
    const char separator = RegionalDecimalSeparator();
    std::vector<ResultRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz ";
    for (int i = 0; i < count; ++i) {
        ResultRow row;
        const int length = 6 + static_cast<int>(random() % 20);
        for (int k = 0; k < length; ++k)
            row.topic.append(kLetters[random() % (sizeof(kLetters) - 1)]);
        row.values.append(QByteArray::number(static_cast<qint64>(random() % 500000)));
        // About one supply in ten is "?", which the sort has to order next to readable numbers.
        if (random() % 10 == 0)
            row.values.append("?");
        else
            row.values.append(QByteArray::number(static_cast<qint64>(random() % 50000000)));
        // A draw of 123456 becomes 1234.56, written as "1234.56", and then the regional separator
        // replaces the dot. The range is 0.00 to 9999.99.
        QByteArray profit = QByteArray::number((random() % 1000000) / 100.0, 'f', 2);
        profit.replace('.', separator);
        row.values.append(profit);
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_SortTableByColumn(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    const std::vector<ResultRow> rows = RealisticRows(kRows);
    ResultsTable table;
    for (auto _ : state) {
        state.PauseTiming();
        table.replaceRows(rows); // unsorted again for every round
        state.ResumeTiming();
        table.sortByColumn(column);
        benchmark::DoNotOptimize(table.rowAt(0));
    }
    state.SetLabel("100000 rows");
}
// Runs once for each column argument 0, 1, 2 and 3.
BENCHMARK(BM_SortTableByColumn)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SortedRowOrder(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    const std::vector<ResultRow> rows = RealisticRows(kRows);
    for (auto _ : state)
        benchmark::DoNotOptimize(SortedRowOrder(rows, column));
}
BENCHMARK(BM_SortedRowOrder)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Filling the table row by row as a research run does: the cost per row must not grow with
// the size of the table.
void BM_AppendRows(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<ResultRow> rows = RealisticRows(count);
    for (auto _ : state) {
        // A new table in each round, so every round measures filling from empty.
        ResultsTable table;
        for (const ResultRow& source : rows) {
            const ResultsTable::RowHandle row = table.appendRow();
            table.setTopic(row, source.topic);
            for (const QByteArray& value : source.values)
                table.appendValue(row, value);
        }
        benchmark::DoNotOptimize(table.count());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AppendRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
