/*
 * Checks a parsed file's sections and keys against the allowed lists and, for a stranger, builds a
 * refusal with a suggestion. CheckKnownKeys walks the lines in order and stops at the first
 * unknown section or key. The suggestion helpers offer the candidate with the smallest
 * EditDistance, and a key suggestion first looks for the key under another section.
 */
#include "config/ConfigKeys.h"

#include <algorithm>
#include <numeric>

namespace market {

namespace {

const KnownSection* FindSection(const std::vector<KnownSection>& known, const std::string& name) {
    for (const KnownSection& section : known)
        if (section.name == name)
            return &section;
    return nullptr;
}

// Ties keep the earlier candidate, since only a strictly smaller distance replaces it. There is no
// cut-off, so the nearest name is offered however far it is, and an empty list gives null.
const std::string* Nearest(const std::vector<std::string>& names, const std::string& name) {
    const std::string* best = nullptr;
    std::size_t bestDistance = 0;
    for (const std::string& candidate : names) {
        const std::size_t distance = EditDistance(name, candidate);
        if (best == nullptr || distance < bestDistance) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::string SectionSuggestion(const std::vector<KnownSection>& known, const std::string& name) {
    std::vector<std::string> names;
    for (const KnownSection& section : known)
        names.push_back(section.name);
    const std::string* best = Nearest(names, name);
    return best == nullptr ? std::string() : "; did you mean [" + *best + "]?";
}

// A key written under the wrong section is named with its own; else the nearest of the section.
std::string KeySuggestion(const std::vector<KnownSection>& known, const KnownSection& section,
                          const std::string& key) {
    // Searching every section first means a key placed under the wrong one is named with its right
    // section, even when a key of this section is closer by spelling.
    for (const KnownSection& other : known)
        if (std::find(other.keys.begin(), other.keys.end(), key) != other.keys.end())
            return "; did you mean [" + other.name + "] " + key + "?";
    const std::string* best = Nearest(section.keys, key);
    return best == nullptr ? std::string() : "; did you mean " + *best + "?";
}

std::string Listed(const std::vector<std::string>& names, const char* open, const char* close) {
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + std::string(open) + name + close;
    return out;
}

std::string SectionNames(const std::vector<KnownSection>& known) {
    std::vector<std::string> names;
    for (const KnownSection& section : known)
        names.push_back(section.name);
    return Listed(names, "[", "]");
}

} // namespace

// Levenshtein distance kept in one row: row[j] holds the distance from a's first i bytes to b's
// first j, and diagonal carries the previous row's row[j-1]. Trace for a = "ab", b = "b": the row
// starts as [0, 1], becomes [1, 1] after 'a' and [2, 1] after 'b', giving 1.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Deleting from a, inserting b[j-1], or substituting, which costs 1 only when the two
            // bytes differ.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool CheckKnownKeys(const ConfigFile& file, const std::vector<KnownSection>& known,
                    ConfigFile::Error& error, NameStrangers name) {
    const bool quote = name == NameStrangers::Yes;
    const auto& lines = file.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ConfigFile::Line& line = lines[i];
        // Section lines are checked as they come, so the first unknown section stops the scan
        // before any of its entries.
        if (line.kind == ConfigFile::Line::Kind::Section &&
            FindSection(known, line.section) == nullptr) {
            // i + 1 because Error lines are 1-based.
            error = {i + 1, quote ? "unknown section [" + line.section + "]" +
                                        SectionSuggestion(known, line.section)
                                  : "unknown section; the sections are " + SectionNames(known)};
            return false;
        }
        if (line.kind != ConfigFile::Line::Kind::Entry)
            continue;
        const KnownSection* section = FindSection(known, line.section);
        if (section != nullptr && std::find(section->keys.begin(), section->keys.end(), line.key) ==
                                      section->keys.end()) {
            error = {i + 1, quote ? "unknown key " + line.key + " in [" + line.section + "]" +
                                        KeySuggestion(known, *section, line.key)
                                  : "unknown key in [" + line.section + "]; the keys there are " +
                                        Listed(section->keys, "", "")};
            return false;
        }
    }
    return true;
}

} // namespace market
