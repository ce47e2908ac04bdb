#include "text/TextUtils.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// 1 MiB of letters with 100,000 blanks spread over it, as a long term list would give.
QByteArray TextWithBlanks() {
    constexpr int kSize = 1 << 20;
    constexpr int kBlanks = 100'000;
    QByteArray text(kSize, 'x');
    std::mt19937 random(42);
    std::uniform_int_distribution<int> letter(0, 25);
    for (char& c : text)
        c = static_cast<char>('a' + letter(random));
    std::uniform_int_distribution<int> where(0, kSize - 1);
    int placed = 0;
    while (placed < kBlanks) {
        char& c = text[where(random)];
        if (c != ' ') {
            c = ' ';
            ++placed;
        }
    }
    return text;
}

void BM_ReplaceAllBlanks(benchmark::State& state, const char* replacement) {
    const QByteArray text = TextWithBlanks();
    const QByteArray with(replacement);
    for (auto _ : state) {
        QByteArray out = ReplaceAllText(text, " ", with);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

BENCHMARK_CAPTURE(BM_ReplaceAllBlanks, percent20, "%20")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplaceAllBlanks, plus, "+")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
