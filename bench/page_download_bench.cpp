// One page download, DownloadPage alone, against a loopback server that answers at once with a
// page written as the data service writes it: what is timed is the transport's own work, the
// request's set-up, a fresh connection, the answer read into the stream and the clean-up.
//
// Two pages: a suggestion page of 100 rows (about 16 KB) and a search page (about 1 KB). Two
// roads: with no application the transfer runs on the caller's thread; on the thread of a
// QCoreApplication, as in the program, it runs on the transfer thread while the caller waits.

#include "LoopbackPageServer.h"
#include "research/DownloadPage.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

enum class Page { Suggestion, Search };
enum class Road { CallerThread, Application };

constexpr int kSuggestionRows = 100;

std::string PageHead(const std::string& title) {
    std::string head = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
    head += title;
    head += "</title></head>\n<body>\n";
    return head;
}

std::string SuggestionPage() {
    std::string page = PageHead("Keyword suggestions");
    page += "<h2>Related searches for: learn</h2>\n<p>Searches done in November 2026</p>\n";
    page += "<table>\n<tr><th>Searches</th><th>Search term</th></tr>\n";
    for (int i = 0; i < kSuggestionRows; ++i) {
        const std::string n = std::to_string(i);
        page += "<tr><td>&nbsp;";
        page += std::to_string(250000 - 2371 * i);
        page += "</td><td>&nbsp;<a href='/d/searchinventory/suggestion/?term=learn%20topic%20";
        page += n;
        page += "&amp;mkt=us&amp;lang=en_US'>learn topic ";
        page += n;
        page += "</a></td></tr>\n";
    }
    page += "</table>\n</body></html>\n";
    return page;
}

std::string SearchPage() {
    std::string page = PageHead("Web search");
    page += "<p>Results 1 - 10 of about 1,234,567 for <b>learn spanish</b></p>\n<ol>\n";
    for (int i = 1; i <= 10; ++i) {
        page += "<li><a href='http://www.example.com/learn%20spanish/";
        page += std::to_string(i);
        page += "'>learn spanish - page ";
        page += std::to_string(i);
        page += "</a></li>\n";
    }
    page += "</ol>\n</body></html>\n";
    return page;
}

void BM_DownloadPage(benchmark::State& state, Page kind, Road road) {
    const std::string body = kind == Page::Suggestion ? SuggestionPage() : SearchPage();
    const std::string target = kind == Page::Suggestion
                                   ? "/d/searchinventory/suggestion/?term=learn&mkt=us&lang=en_US"
                                   : "/search?p=%22learn%20spanish%22";

    // The transfer's road is chosen by whether the calling thread is an application's.
    static int argc = 1;
    static char name[] = "page_download_bench";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (road == Road::Application)
        app = std::make_unique<QCoreApplication>(argc, argv);
    if ((QCoreApplication::instance() != nullptr) != (road == Road::Application)) {
        state.SkipWithError("an application is left from elsewhere");
        return;
    }

    LoopbackPageServer server(body);
    if (!server.listening()) {
        state.SkipWithError("no loopback server");
        return;
    }
    const QByteArray url = QByteArray::fromStdString(server.url(target));
    const auto expected = static_cast<qint64>(body.size());

    for (auto _ : state) {
        QByteArray stream;
        const DownloadOutcome outcome = DownloadPage(url, stream, 80);
        if (outcome.curlCode != 0 || outcome.httpStatus != 200 || stream.size() != expected) {
            state.SkipWithError("a download failed or came back short");
            break;
        }
        benchmark::DoNotOptimize(stream.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * expected);
    state.counters["page_bytes"] = static_cast<double>(expected);
}
// Wall time: on the application's road the work is done on another thread.
BENCHMARK_CAPTURE(BM_DownloadPage, suggestion, Page::Suggestion, Road::CallerThread)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DownloadPage, search, Page::Search, Road::CallerThread)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DownloadPage, suggestion_in_app, Page::Suggestion, Road::Application)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DownloadPage, search_in_app, Page::Search, Road::Application)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
