#include "results/CsvExport.h"
#include "results/XlsxExport.h"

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
        row.values = {QByteArray::number(1000 + i * 3),
                      i % 10 == 0 ? QByteArray("?") : QByteArray::number(250000 + i * 17),
                      QByteArray::number(0.004 + i * 0.001, 'f', 3)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// File > Export of 20,000 rows to a CSV file, replacing the previous one each time.
void BM_ExportCsv(benchmark::State& state) {
    QTemporaryDir dir;
    const std::vector<ResultRow> rows = researchLikeRows();
    const QString name = dir.filePath("bench.csv");
    for (auto _ : state) {
        if (!ExportCsv(rows, name, '.').ok)
            state.SkipWithError("export failed");
    }
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

// The same rows to an Excel workbook.
void BM_ExportXlsx(benchmark::State& state) {
    QTemporaryDir dir;
    const std::vector<ResultRow> rows = researchLikeRows();
    const QString name = dir.filePath("bench.xlsx");
    for (auto _ : state) {
        if (!ExportXlsx(rows, name).ok)
            state.SkipWithError("export failed");
    }
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
