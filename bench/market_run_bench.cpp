// A whole research run of 1,000 suggestions through the main window, shown (offscreen) so every
// row is painted as it arrives, against the real corvendi-market with no answer delay: one
// suggestion page and 1,000 search pages over loopback HTTP. Goal: at least 300 rows a second.

#include "app/Forms.h"
#include "app/Unit1.h"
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

void BM_MarketRun(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keywords.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(KeywordList()) < 0) {
        state.SkipWithError("cannot write the keyword list");
        return;
    }
    file.close();
    MarketProcess market(QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market"),
                         {"--delay-ms", "0", "--keywords", path});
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

    long long rows = 0;
    for (auto _ : state) {
        Form1->eBookBtn->click(); // the whole run happens inside the click
        rows += Form1->resultsTable().count();
        if (Form1->resultsTable().count() != kSuggestions ||
            Form1->statusText() != "Research Done!") {
            state.SkipWithError("the run did not list the 1,000 suggestions");
            break;
        }
    }
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["rows"] = static_cast<double>(Form1->resultsTable().count());
    DestroyForms();
}
BENCHMARK(BM_MarketRun)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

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
