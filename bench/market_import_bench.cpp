// Reading a keyword tool's export of 200,000 lines into corvendi-market: the import alone (bytes
// to terms and report) and the whole start-up load (file read, import, merge, market built).
// Goal: under 1 s for 200,000 lines of delimited text, under 3 s for a workbook of 200,000 rows,
// and peak heap within a few times the file's size (counted by PeakHeap; the file's own bytes are
// the caller's and not counted in the import's figure).

#include "bench/PeakHeap.h"

#include "Market.h"
#include "import/ImportMerge.h"
#include "import/TermImport.h"
#include "tests/ZipWriter.h"

#include <QString>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kLines = 200'000;

// A distinct term for each N, four to six words long, as keyword lists look.
std::string Term(int n) {
    static const char* const words[] = {"learn", "guitar", "piano",   "online", "free",   "course",
                                        "book",  "fast",   "for",     "kids",   "chords", "songs",
                                        "easy",  "best",   "lessons", "at",     "home",   "cheap"};
    std::string term = "learn";
    for (int v = n + 1; v > 0; v /= 18)
        term += std::string(" ") + words[v % 18];
    return term;
}

// A planner export: UTF-16 LE with a byte-order mark, two title lines, tabs, ranges.
std::string PlannerExport() {
    std::string utf8 = "Keyword Stats 2026-11-30 at 10_15_22\r\nAll locations\r\n"
                       "Keyword\tCurrency\tAvg. monthly searches\tThree month change\t"
                       "YoY change\tCompetition\tTop of page bid (low range)\r\n";
    const char* const ranges[] = {"10 \u2013 100", "100 \u2013 1K", "1K \u2013 10K",
                                  "10K \u2013 100K"};
    for (int n = 0; n < kLines; ++n)
        utf8 += Term(n) + "\tUSD\t" + ranges[n % 4] + "\t0%\t+900%\tLow\t0.45\r\n";
    const QString text = QString::fromStdString(utf8);
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.utf16()),
                 static_cast<std::size_t>(text.size()) * 2);
    return bytes;
}

// A search-console query export: UTF-8, commas, quoted grouped figures.
std::string QueryExport() {
    std::string text = "Top queries,Clicks,Impressions,CTR,Position\n";
    for (int n = 0; n < kLines; ++n)
        text += Term(n) + "," + std::to_string(n % 100) + ",\"" + std::to_string(1 + n % 90) + "," +
                std::to_string(100 + n % 900) + "\",1.2%,8.5\n";
    return text;
}

// A German export: semicolons, dotted thousands, decimal commas, the first dotted figure before
// the file shows its decimal comma, so it is read twice.
std::string DottedExport() {
    std::string text = "Suchbegriff;Suchvolumen;Wettbewerb;CPC\n";
    for (int n = 0; n < kLines; ++n)
        text += Term(n) + ";" + std::to_string(1 + n % 90) + "." + std::to_string(100 + n % 900) +
                ";niedrig;0," + std::to_string(10 + n % 90) + "\n";
    return text;
}

// A workbook as spreadsheets write one: terms and the repeated texts as shared strings, searches
// as number cells, the header in the first row.
std::string WorkbookExport() {
    std::string strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst>"
                          "<si><t>Keyword</t></si><si><t>Currency</t></si>"
                          "<si><t>Avg. monthly searches</t></si><si><t>Competition</t></si>"
                          "<si><t>USD</t></si><si><t>Low</t></si>";
    std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v>"
        "</c><c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>";
    for (int n = 0; n < kLines; ++n) {
        const std::string row = std::to_string(n + 2);
        strings += "<si><t>" + Term(n) + "</t></si>";
        sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>" +
                 std::to_string(n + 6) + "</v></c><c r=\"B" + row +
                 "\" t=\"s\"><v>4</v></c><c r=\"C" + row + "\"><v>" +
                 std::to_string(10 * (1 + n % 1000)) + "</v></c><c r=\"D" + row +
                 "\" t=\"s\"><v>5</v></c></row>";
    }
    strings += "</sst>";
    sheet += "</sheetData></worksheet>";
    return ziptest::WorkbookOf(sheet, strings);
}

void ReportMemory(benchmark::State& state, const PeakHeap::Sample& sample, std::size_t fileBytes) {
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    if (PeakHeap::counting())
        state.counters["peak_per_file_byte"] =
            static_cast<double>(sample.peak) / static_cast<double>(fileBytes);
}

void Import(benchmark::State& state, const std::string& bytes) {
    std::size_t terms = 0;
    PeakHeap::Sample sample;
    for (auto _ : state) {
        PeakHeap::Scope scope;
        const market::TermImport t =
            market::ImportTermFile(bytes, "export", market::ImportKind::Keywords);
        if (t.searches.size() != static_cast<std::size_t>(kLines))
            state.SkipWithError(t.report.c_str());
        sample = scope.sample();
        terms = t.searches.size();
        benchmark::DoNotOptimize(t.report.data());
    }
    state.counters["terms"] = static_cast<double>(terms);
    ReportMemory(state, sample, bytes.size());
}

void BM_ImportPlannerUtf16(benchmark::State& state) {
    static const std::string bytes = PlannerExport();
    Import(state, bytes);
}
BENCHMARK(BM_ImportPlannerUtf16)->Unit(benchmark::kMillisecond);

void BM_ImportQueryExportUtf8(benchmark::State& state) {
    static const std::string bytes = QueryExport();
    Import(state, bytes);
}
BENCHMARK(BM_ImportQueryExportUtf8)->Unit(benchmark::kMillisecond);

void BM_ImportDottedThousands(benchmark::State& state) {
    static const std::string bytes = DottedExport();
    Import(state, bytes);
}
BENCHMARK(BM_ImportDottedThousands)->Unit(benchmark::kMillisecond);

void BM_ImportWorkbook(benchmark::State& state) {
    static const std::string bytes = WorkbookExport();
    Import(state, bytes);
}
BENCHMARK(BM_ImportWorkbook)->Unit(benchmark::kMillisecond);

// What corvendi-market does at start-up with --keywords FILE: read, import, merge, build.
void BM_LoadPlannerFileIntoMarket(benchmark::State& state) {
    char path[] = "/tmp/corvendi-import-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    const std::string bytes = PlannerExport();
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        state.SkipWithError("cannot write the export");
        return;
    }
    ::close(fd);
    PeakHeap::Sample sample;
    for (auto _ : state) {
        PeakHeap::Scope scope;
        auto market = std::make_unique<market::Market>();
        std::string report, error;
        if (!market::LoadImportFiles({{path, market::ImportKind::Keywords}}, *market, report,
                                     error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(market->usesKeywordList());
        sample = scope.sample();
        state.PauseTiming(); // the service never tears its market down while it runs
        market.reset();
        state.ResumeTiming();
    }
    std::remove(path);
    // Here the file's bytes are read by the load itself, so they count in its peak.
    ReportMemory(state, sample, bytes.size());
}
BENCHMARK(BM_LoadPlannerFileIntoMarket)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
