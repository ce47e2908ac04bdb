#pragma once

#include "import/ImportHeader.h"
#include "signals/MonthlySearches.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace market {

struct ImportedFigure {
    std::string term;    // as the suggestion page carries it (CleanTerm), UTF-8
    long long value = 0; // 0 to Market::kMaxCount

    bool operator==(const ImportedFigure&) const = default;
};

// What one file gave. Each term appears once per list (by its ListKey), with its largest figure,
// in the order of the line that first gave it.
struct TermImport {
    bool ok = false;
    // One line without a line break, starting with the file's name: on success what was read
    // ("Queries.csv: UTF-8, \",\", term \"Top queries\", searches \"Impressions\": 1,204 terms;
    // skipped 3 (figure does not read: line 17)"), otherwise why the file cannot be used.
    std::string report;
    std::vector<ImportedFigure> searches;
    std::vector<ImportedFigure> pages;
    // A planner export's monthly searches of a term (by the term of Searches), where its
    // monthly columns give any; the first line of a term gives them.
    std::vector<std::pair<std::string, MonthlySearches>> months;
};

// Reads one export of a keyword tool or a plain "term,figure" list. A pure function of the bytes
// and the name (which only appears in the report), so any input, however broken, gives figures in
// range and a report. A file that gives no term at all is not ok: a market that silently answers
// nothing would only puzzle.
TermImport ImportTermFile(std::string_view bytes, std::string_view fileName, ImportKind kind);

} // namespace market
