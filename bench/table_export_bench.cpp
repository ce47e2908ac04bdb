/*
 * Times exporting 20,000 generated result rows to a CSV file and to an Excel workbook, first with
 * no extra columns and then with every signal column filled. The rows are built once per
 * benchmark, outside the timed loop, and every timed round writes over the same file in a
 * temporary directory. The signal variants fill a hash store keyed by term and give SignalColumns
 * a lookup into it, so each timed round covers building the columns as well as writing them. A
 * failed export marks the benchmark as errored instead of stopping the run.
 */
#include "results/CsvExport.h"
#include "results/SignalColumns.h"
#include "results/XlsxExport.h"

#include <QHash>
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
        // Every tenth row (i % 10 == 0) gets "?" as its second value, so the export also meets a
        // value that is not a number. The third value keeps three decimals: for example, i = 2
        // gives "0.006".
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

// Every signal known for every row: the most the signal columns ever write.
std::vector<TermSignalsData> fullSignals(const std::vector<ResultRow>& rows) {
    std::vector<TermSignalsData> all;
    all.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TermSignalsData data;
        data.term = QString::fromLatin1(rows[i].topic);
        std::vector<MonthSearches> months;
        for (int month = 1; month <= 12; ++month)
            months.push_back({2025, month, static_cast<long long>(100 + i + month * 7)});
        data.months.value = months;
        // Trend values run from -100 (i % 200 == 0) to 99, so both signs appear.
        data.trend.value = TrendReading{static_cast<long long>(i % 200) - 100, {}};
        data.season.value = SeasonPeak{2025, int(i % 12) + 1, 1.8, i % 3 == 0, {}};
        TopTen top;
        top.weakSpots = int(i % 11);
        data.topTen.value = top;
        data.intent.value = IntentGuess{QStringLiteral("commercial"), i % 2 == 0};
        data.question.value = i % 5 == 0;
        data.difficulty.value = int(i % 101);
        all.push_back(std::move(data));
    }
    return all;
}

// Export with all signal columns (goal: under 1 s for 20,000 rows), the signals looked up in
// the window's store as the export command does.
template <typename Write> void ExportWithSignals(benchmark::State& state, Write write) {
    QTemporaryDir dir;
    const std::vector<ResultRow> rows = researchLikeRows();
    QHash<QString, TermSignalsData> store;
    // The vector from fullSignals lives until the loop ends, so moving out of it is sound. Every
    // topic ends in its row number, so each insert adds a new key.
    for (TermSignalsData& data : fullSignals(rows))
        store.insert(data.term, std::move(data));
    // Gives null for a term that is not in the store. The pointer stays valid only while the store
    // is not changed.
    const auto lookup = [&store](const QString& term) -> const TermSignalsData* {
        const auto it = store.constFind(term);
        return it == store.cend() ? nullptr : &it.value();
    };
    for (auto _ : state) {
        // The columns are built inside the timed loop, as the export command builds them. The
        // fixed date keeps results the same from run to run.
        const SignalColumns columns(rows, lookup, QDate(2026, 1, 15));
        if (!write(rows, dir, columns).ok)
            state.SkipWithError("export failed");
    }
}

void BM_ExportCsvWithSignals(benchmark::State& state) {
    ExportWithSignals(state, [](const std::vector<ResultRow>& rows, const QTemporaryDir& dir,
                                const SignalColumns& columns) {
        return ExportCsv(rows, dir.filePath("signals.csv"), ',', &columns);
    });
}
BENCHMARK(BM_ExportCsvWithSignals)->Unit(benchmark::kMillisecond);

void BM_ExportXlsxWithSignals(benchmark::State& state) {
    ExportWithSignals(state, [](const std::vector<ResultRow>& rows, const QTemporaryDir& dir,
                                const SignalColumns& columns) {
        return ExportXlsx(rows, dir.filePath("signals.xlsx"), &columns);
    });
}
BENCHMARK(BM_ExportXlsxWithSignals)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
