#include "bench/PeakHeap.h"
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

// Peak heap memory of one call on an 8 MiB text, beyond the result it returns, per byte of
// Text, for Finds that take each road through the matcher.
constexpr int kBigText = 8 << 20;

QByteArray RandomText(const char* alphabet, int size, unsigned seed) {
    const QByteArray letters(alphabet);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(letters.size()) - 1);
    QByteArray text(size, Qt::Uninitialized);
    for (char& c : text)
        c = letters[pick(random)];
    return text;
}

struct PeakCase {
    QByteArray text;
    QByteArray find;
    QByteArray replacement;
};

void BM_ReplaceAllPeakMemory(benchmark::State& state, PeakCase (*make)()) {
    const PeakCase c = make();
    PeakHeap::Sample sample;
    for (auto _ : state) {
        PeakHeap::Scope scope;
        QByteArray out = ReplaceAllText(c.text, c.find, c.replacement);
        benchmark::DoNotOptimize(out.data());
        sample = scope.sample();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c.text.size());
    if (PeakHeap::counting()) {
        state.counters["result_MiB"] = static_cast<double>(sample.retained) / (1 << 20);
        state.counters["peak_beyond_result_per_text_byte"] =
            static_cast<double>(sample.peak - sample.retained) / static_cast<double>(c.text.size());
    }
}

// The callers' case: one blank by "%20".
PeakCase BlanksByPercent20() {
    return {RandomText("abcdefgh ", kBigText, 1), " ", "%20"};
}
// A shrinking Replacement followed to the end: "aa" by "a" in a text of "a" only.
PeakCase CollapsingRun() {
    return {QByteArray(kBigText, 'a'), "aa", "a"};
}
// A Replacement whose edges form Find anew ("ab" by "ba"): the work bound is reached.
PeakCase SwapPastTheWorkBound() {
    return {RandomText("ab", kBigText, 2), "ab", "ba"};
}
// A Find of 64 KiB, replaced by something shorter wherever the text holds it.
PeakCase LongFind() {
    QByteArray text = RandomText("abc", kBigText, 3);
    const QByteArray find = text.mid(1 << 20, 1 << 16);
    return {text, find, "x"};
}
// Find as long as the whole text.
PeakCase FindIsTheText() {
    const QByteArray text = RandomText("ab", kBigText, 4);
    return {text, text, "done"};
}

BENCHMARK_CAPTURE(BM_ReplaceAllPeakMemory, blanks_by_percent20, BlanksByPercent20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ReplaceAllPeakMemory, collapsing_run, CollapsingRun)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ReplaceAllPeakMemory, swap_past_work_bound, SwapPastTheWorkBound)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ReplaceAllPeakMemory, long_find, LongFind)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ReplaceAllPeakMemory, find_is_the_text, FindIsTheText)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
