// A suggestion page of many pairs walked with an instant supply service and no-op pumps:
// the walk itself must stay linear in the page.

#include "research/SuggestionWalk.h"
#include "support/FakeResearchHost.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray MakePage(int pairs) {
    QByteArray page = "<html><body><p>Searches done in November 2026</p><table>\n";
    for (int i = 0; i < pairs; ++i) {
        page += "<tr><td>&nbsp;" + QByteArray::number(100000 - i) +
                "</td><td>&nbsp;<a href='/s?t=learn+topic+" + QByteArray::number(i) +
                "'>Learn Topic " + QByteArray::number(i) + "</a></td></tr>\n";
    }
    return page + "</table></body></html>";
}

QByteArray InstantSupply(ResearchHost&, const QByteArray& topic) {
    return QByteArray::number(static_cast<int>(topic.size()) * 12345);
}

void BM_WalkSuggestionPage(benchmark::State& state) {
    const int pairs = static_cast<int>(state.range(0));
    const QByteArray page = MakePage(pairs);
    FakeResearchHost host;
    for (auto _ : state) {
        WalkSuggestionTable(host, page, InstantSupply, BeginResearch());
        benchmark::DoNotOptimize(host.table.count());
    }
    state.SetItemsProcessed(state.iterations() * pairs);
    state.counters["rows"] = host.table.count();
}
BENCHMARK(BM_WalkSuggestionPage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
