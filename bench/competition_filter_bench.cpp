// The competition filter over tables of the sizes a long research session or a large results
// file gives, with supplies spread over nine orders of magnitude so that about half the rows
// lie above the threshold and go.

#include "results/CompetitionFilter.h"
#include "results/ResultsTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr std::int32_t kThreshold = 100000;

std::vector<ResultRow> RowsWithSpreadSupplies(int count) {
    std::mt19937 random(20240607);
    std::uniform_real_distribution<double> magnitude(0.0, 9.3); // up to about two billion
    std::vector<ResultRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ResultRow row;
        row.topic = "learn topic " + QByteArray::number(i);
        row.values.append(QByteArray::number(static_cast<qint64>(random() % 500000)));
        if (random() % 10 == 0)
            row.values.append("?");
        else
            row.values.append(
                QByteArray::number(static_cast<qint64>(std::pow(10.0, magnitude(random)))));
        row.values.append("12.50");
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_ApplyCompetitionFilter(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<ResultRow> rows = RowsWithSpreadSupplies(count);
    ResultsTable table;
    int deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table.replaceRows(rows); // the full table again for every round
        state.ResumeTiming();
        deleted = ApplyCompetitionFilter(table, kThreshold);
        benchmark::DoNotOptimize(deleted);
    }
    state.counters["deleted"] = deleted;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ApplyCompetitionFilter)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
