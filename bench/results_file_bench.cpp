/*
 * Times saving and loading 20,000 result rows through SaveResults and LoadResults, each benchmark
 * in its own temporary folder. Each one fills a ResultsTable with generated rows, writes a first
 * file where the timed step needs one, then times the call; a non-empty string from SaveResults
 * counts as a failure.
 */
#include "results/ResultsFile.h"
#include "results/ResultsTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 20000;

std::vector<ResultRow> researchLikeRows() {
    std::vector<ResultRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        ResultRow row;
        row.topic = "learn to play the guitar lesson " + QByteArray::number(i);
        // Every row differs by its number; row 2, for instance, gets 1006, 250034 and 0.006.
        row.values = {QByteArray::number(1000 + i * 3), QByteArray::number(250000 + i * 17),
                      QByteArray::number(0.004 + i * 0.001, 'f', 3)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// Saving 20,000 rows into a new file.
void BM_SaveNewFile(benchmark::State& state) {
    QTemporaryDir dir;
    ResultsTable table;
    table.replaceRows(researchLikeRows());
    const QString name = dir.filePath("bench.cvd");
    for (auto _ : state) {
        // The removal is left out of the timing so that each save writes a new file.
        state.PauseTiming();
        QFile::remove(name);
        state.ResumeTiming();
        if (!SaveResults(table, name).isEmpty())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveNewFile)->Unit(benchmark::kMillisecond);

// Saving 20,000 changed rows over a file that already holds 20,000 rows.
void BM_SaveOverExistingFile(benchmark::State& state) {
    QTemporaryDir dir;
    ResultsTable table;
    std::vector<ResultRow> rows = researchLikeRows();
    table.replaceRows(rows);
    const QString name = dir.filePath("bench.cvd");
    SaveResults(table, name);
    // The second value becomes "?" in every row, so the two tables differ on every line.
    for (ResultRow& row : rows)
        row.values[1] = "?";
    ResultsTable changed;
    changed.replaceRows(rows);
    bool flip = false;
    // Alternating the tables means every save writes rows that differ from the ones on disk.
    for (auto _ : state) {
        if (!SaveResults(flip ? table : changed, name).isEmpty())
            state.SkipWithError("save failed");
        flip = !flip;
    }
}
BENCHMARK(BM_SaveOverExistingFile)->Unit(benchmark::kMillisecond);

// Loading a file of 20,000 rows into a table that holds 20,000 rows.
void BM_Load(benchmark::State& state) {
    QTemporaryDir dir;
    ResultsTable table;
    table.replaceRows(researchLikeRows());
    const QString name = dir.filePath("bench.cvd");
    SaveResults(table, name);
    for (auto _ : state) {
        LoadResults(table, name);
        if (table.count() != kRows)
            state.SkipWithError("rows lost");
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
