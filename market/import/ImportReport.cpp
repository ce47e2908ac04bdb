/*
 * Words the import report: LineTally groups left-out lines by reason and renders them, CountOf
 * pairs a thousands-separated count with its singular or plural, and SeparatorName names a
 * separator.
 */
#include "import/ImportReport.h"

#include "MarketText.h"

namespace market {

void LineTally::add(const std::string& reason, int line) {
    ++total_;
    // A linear search keeps the groups in first-seen order; a repeated reason only raises its
    // count, so that reason's first line number stands.
    for (Group& g : groups_)
        if (g.reason == reason) {
            ++g.count;
            return;
        }
    groups_.push_back({reason, line, 1});
}

std::string LineTally::summary() const {
    std::string out;
    for (const Group& g : groups_) {
        if (!out.empty())
            out += "; ";
        out += (g.reason.empty() ? "" : g.reason + ": ") + "line " + std::to_string(g.firstLine);
        if (g.count > 1)
            out += " and " + ThousandsSeparated(g.count - 1) + " more";
    }
    return out;
}

std::string CountOf(long long count, const char* singular, const char* plural) {
    return ThousandsSeparated(count) + " " + (count == 1 ? singular : plural);
}

std::string SeparatorName(char16_t separator) {
    if (separator == u'\t')
        return "tab";
    return std::string("\"") + static_cast<char>(separator) + "\"";
}

} // namespace market
