#pragma once

#include <string>
#include <vector>

namespace market {

// Lines of one file left out (or only partly used), grouped by reason in the order the reasons
// first occurred, each with its first line number.
class LineTally {
public:
    void add(const std::string& reason, int line);
    int count() const { return total_; }
    // "figure does not read: line 17 and 2 more; no term: line 40", or "" when empty. A group
    // without a reason reads "line 17 and 2 more".
    std::string summary() const;

private:
    struct Group {
        std::string reason;
        int firstLine = 0;
        int count = 0;
    };
    std::vector<Group> groups_;
    int total_ = 0;
};

// "1 term", "1,204 terms".
std::string CountOf(long long count, const char* singular, const char* plural);

// The report's name of a separator: "\",\"", "\";\"" or "tab".
std::string SeparatorName(char16_t separator);

} // namespace market
