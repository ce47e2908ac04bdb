#pragma once

#include <istream>
#include <string>
#include <vector>

namespace market {

// One line of a two-column list: a text and a whole number ("term,searches" or "phrase,pages").
struct CsvEntry {
    int line = 0;
    std::string text;
    long long number = 0;
};

struct CsvProblem {
    int line = 0;
    std::string message;
};

struct CsvLoad {
    std::vector<CsvEntry> entries;
    std::vector<CsvProblem> problems; // lines skipped, with the reason
};

// Reads "text,number" lines. Fields may be double-quoted ("" for a quote inside), so a text may
// hold commas; the number may carry thousands commas when quoted ("1,230"). A first line whose
// number does not read is a header and is skipped quietly; blank lines are skipped; every other
// line that does not read is reported and skipped, and so is a repeated text (by MatchKey).
// Numbers run from 0 to 2,000,000,000, what the program itself can read back.
CsvLoad ReadTwoColumnCsv(std::istream& in);

} // namespace market
