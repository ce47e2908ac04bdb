// A whole research run of 1,000 suggestions through the main window, shown (offscreen) so every
// row is painted as it arrives, against the real corvendi-market with no answer delay: one
// suggestion page and 1,000 search pages over loopback HTTP.
//
// Each iteration also times a floor in the same process: a plain libcurl loop over the same
// 1,001 requests to the same market, one connection each. The window's cost is the run's time
// over the floor's (counter "run_over_floor"). Goals: a ratio of at most 2 and at least 1,500
// rows a second.

#include "app/Forms.h"
#include "app/Unit1.h"
#include "dataservice/ServiceHosts.h"
#include "results/ResultsTable.h"
#include "support/MarketProcess.h"

#include "ResearchRunBench.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kSuggestions = kRunSuggestions;

void BM_MarketRun(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keywords.csv");
    QFile file(path);
    const QByteArray keywords = LearnKeywordList();
    if (!file.open(QIODevice::WriteOnly) || file.write(keywords) < 0) {
        state.SkipWithError("cannot write the keyword list");
        return;
    }
    file.close();
    MarketProcess market(QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market"),
                         {"--delay-ms", "0", "--keywords", path, "--max-suggestions",
                          QString::number(kSuggestions + 1)}); // the seed's own line too
    if (!market.started()) {
        state.SkipWithError(market.startOutput().constData());
        return;
    }
    CurrentServiceHosts() = {market.hostPort(), market.hostPort()};
    if (!ShowMainWindow()) {
        state.SkipWithError("main window not shown");
        return;
    }

    const std::vector<QByteArray> urls = RunRequests(keywords, market.hostPort());
    // Other programs on a shared machine only ever add time, so each figure is the best of the
    // iterations, the floor and the run taken in turn.
    double bestRun = 0;
    double bestFloor = 0;
    for (auto _ : state) {
        const double floor = TimeFloor(urls);
        if (floor < 0) {
            state.SkipWithError("the plain libcurl loop failed");
            break;
        }
        bestFloor = bestFloor > 0 ? std::min(bestFloor, floor) : floor;

        QElapsedTimer run;
        run.start();
        Form1->eBookBtn->click(); // the whole run happens inside the click
        const double seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
        bestRun = bestRun > 0 ? std::min(bestRun, seconds) : seconds;
        state.SetIterationTime(seconds);
        if (Form1->resultsTable().count() != kSuggestions ||
            Form1->statusText() != "Research Done!") {
            state.SkipWithError("the run did not list the 1,000 suggestions");
            break;
        }
    }
    if (bestRun > 0 && bestFloor > 0) {
        state.counters["rows_per_second"] = kSuggestions / bestRun;
        state.counters["run_ms"] = 1000 * bestRun;
        state.counters["floor_ms"] = 1000 * bestFloor;
        state.counters["run_over_floor"] = bestRun / bestFloor;
    }
    state.counters["rows"] = static_cast<double>(Form1->resultsTable().count());
    DestroyForms();
}
// The reported time is the run's alone (mean of the iterations); the floor is timed beside it
// and left out. The counters are the best iteration's.
BENCHMARK(BM_MarketRun)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
