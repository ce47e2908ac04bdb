/*
 * Both readers lowercase the page first, so markers are matched in lowercase and terms come back
 * lowercased; SuggestionRows splits the page into <td> cells and reads them in pairs through
 * CountCell and TermCell.
 */
#pragma once
// How Corvendi reads the two pages, written out independently of the service so the tests can
// check that what the service renders is read back as the rows and counts it meant.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace pagereader {

// Only ASCII A to Z change; all other bytes, UTF-8 included, pass through unchanged.
inline std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The count runs from after "&nbsp;" (or from index 5 when there is none) up to the first "</", so
// "<td>&nbsp;90000" gives "90000".
inline std::string CountCell(const std::string& cell) {
    std::size_t close = cell.find("</");
    std::size_t end = (close == std::string::npos || close == 0) ? cell.size() : close; // exclusive
    std::size_t nbsp = cell.find("&nbsp;");
    std::size_t start = nbsp == std::string::npos ? 5 : nbsp + 6;
    return start < end ? cell.substr(start, end - start) : std::string();
}

// The topic is the text before the first "</a>", taken after the later of its last '>' and last
// ';'; if either character or "</a>" is missing, the topic is empty.
inline std::string TermCell(const std::string& cell) {
    std::size_t a = cell.find("</a>");
    if (a == std::string::npos)
        return {};
    std::string cut = cell.substr(0, a);
    std::size_t gt = cut.rfind('>');
    std::size_t semi = cut.rfind(';');
    if (gt == std::string::npos || semi == std::string::npos)
        return {};
    std::size_t from = std::max(gt, semi) + 1;
    return cut.substr(from);
}

// (Demand, Topic) pairs in page order.
inline std::vector<std::pair<std::string, std::string>> SuggestionRows(const std::string& page) {
    std::string text = Lower(page);
    std::size_t anchor = text.find(" done ");
    if (anchor != std::string::npos)
        text = text.substr(anchor);
    std::vector<std::pair<std::string, std::string>> rows;
    auto takeCell = [&text]() {
        std::size_t start = text.find("<td>");
        std::size_t end = text.find("</td>");
        std::string cell = (start != std::string::npos && end != std::string::npos && end > start)
                               ? text.substr(start, end - start)
                               : std::string();
        text = end == std::string::npos ? std::string() : text.substr(end + 5);
        return cell;
    };
    // Cells are taken two at a time, demand then topic; an odd last cell is paired with an empty
    // topic.
    while (text.find("</td>") != std::string::npos) {
        std::string demand = CountCell(takeCell());
        std::string topic = TermCell(takeCell());
        rows.emplace_back(demand, topic);
    }
    return rows;
}

// The Supply text the program takes from a search page.
inline std::string SupplyText(const std::string& page) {
    std::string text = Lower(page);
    std::size_t m = text.find("of about");
    if (m == std::string::npos)
        return "?";
    std::string excerpt = text.substr(m, 100);
    std::size_t f = excerpt.find("for");
    // With "of about 1,234 for", "for" is at 15, so the count is substr(8, 6), " 1,234", which the
    // loop below turns into "1234"; a "for" before index 10 yields "0".
    std::string count =
        (f == std::string::npos || f < 10) ? std::string() : excerpt.substr(8, f - 9);
    if (count.empty())
        return "0";
    std::string out;
    for (char c : count)
        if (c != ',' && c != '.' && c != ' ')
            out.push_back(c);
    return out;
}

} // namespace pagereader
