// A whole research run of 1,000 suggestions through the main window against the real
// corvendi-market taking its page counts from a live provider: a fake SerpApi on 127.0.0.1 that
// waits 100 ms before each answer and refuses more than 10 calls at once (one term a call).
//
// BM_LiveRunFromProvider: every run starts from an empty cache. Asked one at a time, the 1,000
// lookups would take 1,000 x 100 ms = 100 s (counter "one_at_a_time_ms"); the service looks them
// all up once the suggestion page is out, ten at a time. Goal: within 13 s.
// BM_LiveRunFromCache: the same run again, every count from the cache; a plain libcurl loop over
// the same 1,001 requests on the same socket is the floor. Goal: "run_over_floor" at most 1.5.

#include "app/Forms.h"
#include "app/Unit1.h"
#include "dataservice/BundledService.h"
#include "dataservice/ServiceHosts.h"
#include "dataservice/ServiceRequest.h"
#include "results/ResultsTable.h"
#include "support/MarketProcess.h"

#include "../market/tests/FakeProviderServer.h"
#include "ResearchRunBench.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kSuggestions = kRunSuggestions;
constexpr auto kProviderWait = std::chrono::milliseconds(100);
constexpr int kProviderAtOnce = 10;

// The fake SerpApi, the service configured to ask it on its Unix socket (where its own paths,
// clear-cache among them, answer), and the shown main window.
class LiveRun {
public:
    LiveRun()
        : serpapi_([this](const FakeProviderServer::Request& request) { return answer(request); }) {
        keywords_ = LearnKeywordList();
        QFile list(dir_.filePath("keywords.csv"));
        QFile config(dir_.filePath("market.conf"));
        const QByteArray conf =
            "[sources]\ndemand = files\nsupply = serpapi\n[files]\nkeywords = " +
            dir_.filePath("keywords.csv").toUtf8() +
            "\n[serpapi]\nbase_url = " + QByteArray::fromStdString(serpapi_.baseUrl()) +
            "\n[cache]\nfolder = " + dir_.filePath("cache").toUtf8() +
            // The seed's own row is among the listed ones; the program
            // drops it, leaving the 1,000 others.
            "\n[service]\nmax_suggestions = 1001\n";
        if (!list.open(QIODevice::WriteOnly) || list.write(keywords_) < 0 ||
            !config.open(QIODevice::WriteOnly) || config.write(conf) < 0) {
            error_ = "cannot write the keyword list or the configuration";
            return;
        }
        list.close();
        config.close();
        // The service's home is the temporary folder; the key is a made-up one for the fake.
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        // Its spending ledger too: the bench's made-up calls stay off the user's own.
        qputenv("XDG_STATE_HOME", dir_.filePath("state").toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("CORVENDI_SERPAPI_KEY", "bench-key-not-a-secret");
        market_ = std::make_unique<MarketProcess>(
            QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market"),
            QStringList{"--delay-ms", "0", "--config", dir_.filePath("market.conf"), "--socket",
                        dir_.filePath("market.sock")});
        if (!market_->started()) {
            error_ = market_->startOutput().toStdString();
            return;
        }
        // The program's requests go where the default build sends them; the service is the one
        // started here, never one the program starts.
        CurrentServiceHosts() = {kBundledServiceHost, kBundledServiceHost, market_->address()};
        CurrentBundledServiceLaunch().program.clear();
        if (!ShowMainWindow())
            error_ = "main window not shown";
    }
    ~LiveRun() {
        if (Form1 != nullptr)
            DestroyForms();
    }

    const std::string& error() const { return error_; }
    std::vector<QByteArray> urls() const { return RunRequests(keywords_, kBundledServiceHost); }
    QByteArray socketPath() const { return market_->address(); }
    int providerCalls() const { return static_cast<int>(serpapi_.requestCount()); }
    int refused() const { return refused_; }

    // One run through the window: its seconds, or a negative value when it did not list every
    // suggestion with its count.
    double run() {
        QElapsedTimer timer;
        timer.start();
        Form1->eBookBtn->click(); // the whole run happens inside the click
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const auto& rows = Form1->resultsTable().rows();
        const bool counted = std::all_of(rows.begin(), rows.end(), [](const ResultRow& row) {
            const QByteArray* supply = row.value(ResultRow::Supply);
            return supply != nullptr && !supply->isEmpty() && supply->at(0) != '?';
        });
        if (rows.size() != kSuggestions || !counted || Form1->statusText() != "Research Done!") {
            const QByteArray* first =
                rows.empty() ? nullptr : rows.front().value(ResultRow::Supply);
            error_ = "rows " + std::to_string(rows.size()) + ", status " +
                     Form1->statusText().toStdString() + ", first count " +
                     (first ? first->toStdString() : std::string("none"));
            return -1;
        }
        return seconds;
    }

    // As the Data sources dialog asks it, on the service's socket.
    bool clearCache() {
        const ServiceReply reply =
            AskDataService(CurrentServiceHosts(), "POST", "/corvendi/clear-cache");
        return reply.answered && reply.status == 200;
    }

private:
    FakeProviderServer::Reply answer(const FakeProviderServer::Request& request) {
        if (++atOnce_ > kProviderAtOnce) {
            --atOnce_;
            ++refused_;
            return FakeProviderServer::Reply::json(R"({"error":"Too many requests"})", 429);
        }
        std::this_thread::sleep_for(kProviderWait);
        --atOnce_;
        const std::size_t figure = std::hash<std::string>{}(request.target) % 50'000'000 + 1;
        return FakeProviderServer::Reply::json(R"({"search_information":{"total_results":)" +
                                               std::to_string(figure) + "}}");
    }

    QTemporaryDir dir_;
    QByteArray keywords_;
    std::atomic<int> atOnce_{0};
    std::atomic<int> refused_{0};
    FakeProviderServer serpapi_;
    std::unique_ptr<MarketProcess> market_;
    std::string error_;
};

void BM_LiveRunFromProvider(benchmark::State& state) {
    LiveRun live;
    if (!live.error().empty()) {
        state.SkipWithError(live.error().c_str());
        return;
    }
    double best = 0;
    for (auto _ : state) {
        if (!live.clearCache()) {
            state.SkipWithError("cannot clear the cache");
            break;
        }
        const double seconds = live.run();
        if (seconds < 0) {
            state.SkipWithError(live.error().c_str());
            break;
        }
        best = best > 0 ? std::min(best, seconds) : seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["run_ms"] = 1000 * best;
    state.counters["one_at_a_time_ms"] = static_cast<double>(kSuggestions * kProviderWait.count());
    state.counters["provider_calls"] = live.providerCalls();
    state.counters["refused_calls"] = live.refused();
}
BENCHMARK(BM_LiveRunFromProvider)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LiveRunFromCache(benchmark::State& state) {
    LiveRun live;
    if (!live.error().empty() || live.run() < 0) { // fills the cache
        state.SkipWithError(live.error().empty() ? "the first run failed" : live.error().c_str());
        return;
    }
    const int callsBefore = live.providerCalls();
    const std::vector<QByteArray> urls = live.urls();
    double bestRun = 0;
    double bestFloor = 0;
    for (auto _ : state) {
        const double floor = TimeFloor(urls, live.socketPath());
        const double seconds = live.run();
        if (floor < 0 || seconds < 0) {
            state.SkipWithError("a run or the plain libcurl loop failed");
            break;
        }
        bestFloor = bestFloor > 0 ? std::min(bestFloor, floor) : floor;
        bestRun = bestRun > 0 ? std::min(bestRun, seconds) : seconds;
        state.SetIterationTime(seconds);
    }
    if (bestRun > 0 && bestFloor > 0) {
        state.counters["run_ms"] = 1000 * bestRun;
        state.counters["floor_ms"] = 1000 * bestFloor;
        state.counters["run_over_floor"] = bestRun / bestFloor;
    }
    state.counters["provider_calls"] = live.providerCalls() - callsBefore;
}
BENCHMARK(BM_LiveRunFromCache)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
