/*
 * Reads a two-column list into entries and problems without ever stopping at a bad line.
 * ReadTwoColumnCsv takes the stream one physical line at a time. It drops a trailing CR, and on
 * the first line a UTF-8 byte-order mark. It hands each non-blank line to SplitFields, reads the
 * second field with ReadCount, and keys the trimmed first field with MatchKey. A map from key to
 * first line number lets a later repeat name the line it repeats. Each rejection becomes a problem
 * carrying the reader's line number, which counts blank lines too.
 */
#include "MarketCsv.h"

#include "Market.h"
#include "MarketText.h"

#include <optional>
#include <unordered_map>

namespace market {

namespace {

// Splits one line into fields; nullopt with Error set when a quote is left open or stray.
std::optional<std::vector<std::string>> SplitFields(const std::string& line, std::string& error) {
    // Starts with one empty field, so a line with no comma yields one field and a trailing comma
    // yields an empty last field; "a," gives two fields.
    std::vector<std::string> fields(1);
    std::size_t i = 0;
    bool fieldStart = true;
    while (i < line.size()) {
        char c = line[i];
        // A quote opens a quoted field only at the start of a field; in "ab\"c" the quote is kept
        // as an ordinary byte.
        if (fieldStart && c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    // A doubled quote inside a quoted field stands for one quote character and
                    // does not close the field.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        fields.back().push_back('"');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                fields.back().push_back(line[i++]);
            }
            if (!closed) {
                error = "unterminated quote";
                return std::nullopt;
            }
            // Only blanks may follow the closing quote before the comma or the end of the line;
            // "\"a\"x,1" is refused.
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i < line.size() && line[i] != ',') {
                error = "text after a closing quote";
                return std::nullopt;
            }
            fieldStart = false;
            continue;
        }
        if (c == ',') {
            fields.emplace_back();
            fieldStart = true;
            ++i;
            continue;
        }
        // Leading blanks are dropped only when a quote follows them; otherwise they fall through
        // and stay in the field, and Trim removes them later.
        if (fieldStart && (c == ' ' || c == '\t')) { // blanks before an opening quote
            std::size_t j = i;
            while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
                ++j;
            if (j < line.size() && line[j] == '"') {
                i = j;
                continue;
            }
        }
        fieldStart = false;
        fields.back().push_back(c);
        ++i;
    }
    return fields;
}

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Digits with optional thousands commas; nullopt when it is not that or is out of range.
std::optional<long long> ReadCount(const std::string& field, std::string& error) {
    // Commas are skipped wherever they sit among the digits, so "1,200" reads as 1200 and "1,,2"
    // as 12. A sign, a decimal point or any other byte refuses the field, so "-5" is not read.
    std::string text = Trim(field);
    if (text.empty()) {
        error = "missing number";
        return std::nullopt;
    }
    long long value = 0;
    for (char c : text) {
        if (c == ',')
            continue;
        if (c < '0' || c > '9') {
            error = "not a whole number: \"" + text + "\"";
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // The limit is checked after every digit, so a long run of digits stops at the first one
        // that passes the limit.
        if (value > Market::kMaxCount) {
            error = "number above 2000000000: \"" + text + "\"";
            return std::nullopt;
        }
    }
    // Done after the digit loop, so ",5" and "5," are refused even though their digits read.
    if (text.front() == ',' || text.back() == ',') {
        error = "not a whole number: \"" + text + "\"";
        return std::nullopt;
    }
    return value;
}

} // namespace

CsvLoad ReadTwoColumnCsv(std::istream& in) {
    CsvLoad load;
    std::unordered_map<std::string, int> firstLine; // MatchKey -> line
    std::string line;
    int number = 0;
    bool seenContent = false;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the very first physical line can carry the byte-order mark; the same bytes on a
        // later line stay in place.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        if (Trim(line).empty())
            continue;
        const bool first = !seenContent;
        seenContent = true;

        std::string error;
        auto fields = SplitFields(line, error);
        if (fields && fields->size() != 2)
            error = "expected 2 fields, found " + std::to_string(fields->size());
        // Quote and field-count errors are reported even on the first line; only a failing number
        // makes a line a silent header.
        if (!error.empty()) {
            load.problems.push_back({number, error});
            continue;
        }
        auto count = ReadCount((*fields)[1], error);
        if (!count) {
            if (!first)
                load.problems.push_back({number, error});
            continue; // a first line that does not read is the header
        }
        std::string text = Trim((*fields)[0]);
        std::string key = MatchKey(text);
        if (key.empty()) {
            load.problems.push_back({number, "empty text"});
            continue;
        }
        // emplace keeps the first line stored under a key, so on a repeat the earlier entry wins
        // and the later one is reported with the line it repeats.
        auto [it, inserted] = firstLine.emplace(key, number);
        if (!inserted) {
            load.problems.push_back({number, "repeats line " + std::to_string(it->second)});
            continue;
        }
        // The entry keeps the trimmed text as written, in its own case, not the match key.
        load.entries.push_back({number, std::move(text), *count});
    }
    return load;
}

} // namespace market
