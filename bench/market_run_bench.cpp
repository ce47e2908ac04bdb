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
#include "research/ResearchRun.h"
#include "research/ServiceHosts.h"
#include "results/ResultsTable.h"
#include "support/MarketProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kSuggestions = 1000;

// "learn" itself and 1,000 longer terms holding it, most searched first.
QByteArray KeywordList() {
    const char* topics[] = {"guitar",  "piano",    "spanish",   "french",    "photography",
                            "cooking", "yoga",     "knitting",  "python",    "drawing",
                            "chess",   "golf",     "gardening", "investing", "marketing",
                            "writing", "painting", "swimming",  "baking",    "meditation",
                            "excel",   "sewing",   "singing",   "fishing",   "woodworking"};
    const char* intents[] = {
        "online",        "for beginners", "free",         "course",     "book",       "tutorial",
        "guide",         "tips",          "classes",      "lessons",    "at home",    "fast",
        "for kids",      "ebook",         "pdf",          "video",      "software",   "app",
        "secrets",       "made easy",     "step by step", "in 30 days", "for adults", "workshop",
        "certification", "basics",        "review",       "ideas",      "tools",      "jobs",
        "near me",       "cheap",         "program",      "training",   "videos",     "for seniors",
        "quickly",       "at night",      "with friends", "in english"};
    QByteArray csv = "term,monthly searches\nlearn,2000000\n";
    int n = 0;
    for (const char* topic : topics)
        for (const char* intent : intents) {
            if (n == kSuggestions)
                return csv;
            csv += QByteArray("learn ") + topic + " " + intent + "," +
                   QByteArray::number(900000 - 700 * n) + "\n";
            ++n;
        }
    return csv;
}

// The run's 1,001 addresses: the suggestion page for "learn", then one search page per term,
// each term written the way the supply lookup writes it.
std::vector<QByteArray> RunRequests(const QByteArray& keywordList, const QByteArray& searchHost) {
    std::vector<QByteArray> urls{SuggestionPageUrl("learn")};
    const QList<QByteArray> lines = keywordList.split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i) { // past the header and "learn" itself
        const QByteArray term = lines[i].left(lines[i].indexOf(','));
        if (!term.isEmpty())
            urls.push_back("http://" + searchHost + "/search?p=%22" +
                           QByteArray(term).replace(' ', '+') + "%22");
    }
    return urls;
}

std::size_t CountBytes(char*, std::size_t size, std::size_t count, void* total) {
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

// The network work alone: one fresh connection per request, the body counted and dropped.
// Returns the seconds taken, or a negative value when a request failed.
double TimeFloor(const std::vector<QByteArray>& urls) {
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray& url : urls) {
        CURL* curl = curl_easy_init();
        if (!curl)
            return -1;
        std::size_t bytes = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CountBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK || bytes == 0)
            return -1;
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void BM_MarketRun(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keywords.csv");
    QFile file(path);
    const QByteArray keywords = KeywordList();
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
    CreateForms();
    Form1->show();
    QElapsedTimer shown;
    shown.start();
    while (!(Form1->windowHandle() && Form1->windowHandle()->isExposed()) && shown.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!Form1->windowHandle() || !Form1->windowHandle()->isExposed()) {
        state.SkipWithError("main window not shown");
        DestroyForms();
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

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
