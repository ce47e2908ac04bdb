// The Details window following the table's selection over 20,000 rows whose signals the
// window's store already holds: each step selects another row and the window shows that row's
// term, figures and signals (goal: well under 50 ms a step).

#include "chart/TermDetailsWindow.h"
#include "dataservice/TermSignalsStore.h"
#include "results/ResultsTable.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 20000;

TermSignalsData SignalsOf(const QString& term, int i) {
    TermSignalsData data;
    data.term = term;
    std::vector<MonthSearches> months;
    for (int month = 1; month <= 12; ++month)
        months.push_back({2025, month, 100LL + i + month * 13});
    data.months.value = months;
    data.trend.value = TrendReading{i % 90, QStringLiteral("+%1 %").arg(i % 90)};
    data.season.value = SeasonPeak{2025, 12, 2.1, true, QStringLiteral("Dec, 2.1x")};
    TopTen top;
    for (int position = 1; position <= 10; ++position)
        top.results.push_back({position, QStringLiteral("forum.example.org"),
                               QStringLiteral("https://forum.example.org/t/%1").arg(position),
                               QStringLiteral("Thread %1 on %2").arg(position).arg(term),
                               position % 3 == 0, false});
    top.weakSpots = 3;
    top.present = 10;
    top.text = QStringLiteral("3/10");
    data.topTen.value = top;
    data.intent.value = IntentGuess{QStringLiteral("informational"), true};
    data.question.value = false;
    data.peopleAlsoAsk.value =
        QStringList{QStringLiteral("How long does it take?"), QStringLiteral("Is it hard?")};
    data.demandSource = QStringLiteral("DataForSEO Labs");
    data.supplySource = QStringLiteral("SerpApi");
    data.ageDays = 2;
    return data;
}

// A client that is never asked: every term is held before the window looks.
SignalsClient* IdleClient() {
    return new SignalsClient(
        [](const QByteArray&, const QByteArray&) { return SignalsClient::Reply{}; });
}

void BM_DetailsFollowSelection(benchmark::State& state) {
    ResultsTable table;
    std::vector<ResultRow> rows;
    TermSignalsStore store(IdleClient());
    for (int i = 0; i < kRows; ++i) {
        const QByteArray topic = "learn guitar chords " + QByteArray::number(i);
        rows.push_back({topic,
                        {QByteArray::number(1000 + i), QByteArray::number(50000 + i),
                         QByteArray::number(0.02 + i * 0.001, 'f', 3)}});
        store.hold(SignalsOf(QString::fromLatin1(topic), i));
    }
    table.replaceRows(std::move(rows));
    QItemSelectionModel selection(&table);
    TermDetailsWindow window(table, &selection, store, {});
    window.show();
    QApplication::processEvents();
    int row = 0;
    for (auto _ : state) {
        row = (row + 7919) % kRows; // rows far apart, as clicks on a sorted table land
        selection.setCurrentIndex(table.index(row, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The window's own layout and paint of the new contents belong to the step.
        window.repaint();
        if (window.shownRow() != row)
            state.SkipWithError("the window did not follow the selection");
    }
}
BENCHMARK(BM_DetailsFollowSelection)->Unit(benchmark::kMillisecond);

} // namespace
