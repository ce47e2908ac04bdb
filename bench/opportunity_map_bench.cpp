// How long the opportunity map takes to take in a table of 20,000 rows and draw it: the goal is
// a full refresh (rows to points, scales, drawing order, every point drawn) in under 100 ms.

#include "chart/OpportunityMapPainter.h"
#include "chart/OpportunityMapWindow.h"
#include "chart/OpportunityScene.h"
#include "research/SuggestionWalk.h"
#include "results/ResultsTable.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 20000;

// Figures spread as a run leaves them: counts over many decades, some supplies 0 or unknown,
// the rating as the walk writes it.
std::vector<ResultRow> MarketRows(int count) {
    std::mt19937 random(20261212);
    std::uniform_real_distribution<double> demandDecades(1.0, 6.5);
    std::uniform_real_distribution<double> supplyDecades(0.0, 9.0);
    std::vector<ResultRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ResultRow row;
        row.topic = "topic " + QByteArray::number(i);
        const QByteArray demand =
            QByteArray::number(static_cast<qint64>(std::pow(10.0, demandDecades(random))));
        QByteArray supply =
            QByteArray::number(static_cast<qint64>(std::pow(10.0, supplyDecades(random))));
        if (random() % 50 == 0)
            supply = "?";
        else if (random() % 50 == 0)
            supply = "0";
        row.values = {demand, supply, RateProfitability(demand, supply)};
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_RowsToScene(benchmark::State& state) {
    const std::vector<ResultRow> rows = MarketRows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        OpportunityScene scene(PointsOfRows(rows));
        benchmark::DoNotOptimize(scene.drawingOrder().data());
    }
}
BENCHMARK(BM_RowsToScene)->Arg(kRows)->Unit(benchmark::kMillisecond);

void BM_PaintScene(benchmark::State& state) {
    const OpportunityScene scene(PointsOfRows(MarketRows(static_cast<int>(state.range(0)))));
    QImage image(760, 560, QImage::Format_ARGB32_Premultiplied);
    OpportunityMapPainter painter;
    for (auto _ : state) {
        QPainter target(&image);
        painter.paint(target, scene, QRectF(image.rect()));
        target.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintScene)->Arg(kRows)->Unit(benchmark::kMillisecond);

// The whole refresh as the window does it after the table was reloaded: the model reset marks
// the map stale, and the next paint rebuilds the scene and draws it.
void BM_FullRefreshAfterReset(benchmark::State& state) {
    const std::vector<ResultRow> rows = MarketRows(static_cast<int>(state.range(0)));
    ResultsTable table;
    OpportunityMapWindow window(table, nullptr, {});
    window.show();
    QImage image(window.MapView->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        table.replaceRows(rows);
        state.ResumeTiming();
        window.MapView->render(&image); // runs the map's own paint, as a repaint does
        benchmark::DoNotOptimize(image.constBits());
    }
    if (window.MapView->scene().points().plotted() == 0)
        state.SkipWithError("nothing was plotted");
}
BENCHMARK(BM_FullRefreshAfterReset)->Arg(2000)->Arg(kRows)->Unit(benchmark::kMillisecond);

} // namespace
