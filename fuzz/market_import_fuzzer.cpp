// The market's import of keyword-tool exports: any file, however broken, gives figures within
// range, each term once per list, and a one-line report that names the file; a file is usable
// exactly when it gave some term. The figures merge into a market that still answers. A sheet's
// rows come with row numbers that only go up and stay within the format's limits, and no more
// fields than its columns.
//
// The first byte chooses: bit 0 a --supply file rather than --keywords; bit 1 a workbook whose
// sheet and shared strings are the input, split where the second byte says; bit 2 a zip archive
// whose Queries.csv is the input. Otherwise the input is the file itself, workbooks and zips as
// they are included (the seed corpus has both).
#include "fuzz/FuzzCheck.h"

#include "Market.h"
#include "TermCase.h"
#include "import/ImportMerge.h"
#include "import/TermImport.h"
#include "import/WorkbookSheet.h"
#include "tests/ZipWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::string_view kFileName = "Keyword Stats 2026-06.csv";

void CheckFigures(const std::vector<market::ImportedFigure>& figures) {
    std::unordered_set<std::string> keys;
    for (const market::ImportedFigure& figure : figures) {
        FUZZ_CHECK(figure.value >= 0 && figure.value <= market::Market::kMaxCount);
        FUZZ_CHECK(keys.insert(market::ListKey(figure.term)).second);
    }
}

void CheckSheetRows(const std::string& sheetXml) {
    market::WorkbookSheet sheet;
    sheet.name = QStringLiteral("Keyword Stats");
    sheet.xml = sheetXml;
    std::string error;
    market::SheetRecords records(sheet, &error);
    market::ImportRecord record;
    int last = 0;
    while (records.next(record)) {
        FUZZ_CHECK(record.line > last && record.line <= market::SheetRecords::kMaxRows);
        FUZZ_CHECK(record.fields.size() <=
                   static_cast<std::size_t>(market::SheetRecords::kMaxColumns));
        last = record.line;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const market::ImportKind kind =
        (data[0] & 1) ? market::ImportKind::Supply : market::ImportKind::Keywords;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string packed;
    if ((data[0] & 2) && !input.empty()) {
        const std::string_view parts = input.substr(1);
        const std::size_t split =
            parts.size() * static_cast<unsigned char>(input[0]) / 256; // sheet | shared strings
        packed = ziptest::WorkbookOf(std::string(parts.substr(0, split)),
                                     std::string(parts.substr(split)));
        CheckSheetRows(std::string(parts.substr(0, split)));
    } else if (data[0] & 4) {
        packed = ziptest::ZipOf(
            {{"Pages.csv", "Top pages,Clicks\n"}, {"Queries.csv", std::string(input)}});
    }
    const std::string_view bytes = packed.empty() ? input : std::string_view(packed);

    market::TermImport file = market::ImportTermFile(bytes, kFileName, kind);

    FUZZ_CHECK(file.report.rfind(kFileName, 0) == 0);
    FUZZ_CHECK(file.report.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(file.ok == (!file.searches.empty() || !file.pages.empty()));
    if (kind == market::ImportKind::Supply)
        FUZZ_CHECK(file.searches.empty());
    CheckFigures(file.searches);
    CheckFigures(file.pages);

    // What was read becomes a market that answers.
    market::ImportedLists lists;
    lists.add(std::move(file));
    market::Market merged;
    lists.moveInto(merged);
    for (const market::Suggestion& s : merged.suggestions("learn"))
        FUZZ_CHECK(s.searches >= 0 && s.searches <= market::Market::kMaxCount);
    const long long pages = merged.pages("learn");
    FUZZ_CHECK(pages >= 0 && pages <= market::Market::kMaxCount);
    return 0;
}
