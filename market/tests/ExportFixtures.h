#pragma once

// What the three keyword-tool exports in tests/data (planner-utf16.csv,
// search-console-queries.csv, semicolon-bom-pages.csv) give together, read in by the import
// itself and by the running service alike.

#include <string>
#include <utility>
#include <vector>

namespace exportfixtures {

// The suggestion rows for "learn guitar" (count, term), most searched first.
inline const std::vector<std::pair<std::string, std::string>>& LearnGuitarRows() {
    static const std::vector<std::pair<std::string, std::string>> rows = {
        {"15000", "learn guitar chords"}, // 1K-10K in one file, 15,000 in another: the largest
        {"12100", "how to learn guitar"},
        {"10000", "learn guitar"},
        {"2400", "learn guitar scales"},
        {"1300", "learn guitar in 30 days"},
        {"1204", "learn guitar en espa\xC3\xB1ol"},
        {"1000", "learn guitar online free"},
        {"880", "learn guitar, step by step"}, // "guitar," holds the word "guitar"
        {"720", "learn guitar theory"},
        {"100", "learn guitar fast"},
        {"90", "learn guitar the \"easy\" way"},
        {"10", "learn guitar at home"}};
    return rows;
}

} // namespace exportfixtures
