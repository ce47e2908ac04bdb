#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace market {

// A line of a list file that could not be read, and why.
struct ListProblem {
    std::string file;
    int line = 0; // from 1; 0 when the file as a whole could not be read
    std::string reason;

    // "file:12: reason", or "file: reason" for the whole file.
    std::string text() const;

    bool operator==(const ListProblem&) const = default;
};

// The sites where a result is a weak spot in the top ten: forums, Q&A and user-generated pages,
// which rank where nobody has written a proper page. One pattern a line, "#" starts a comment:
//   reddit.com          that host and every host under it (www.reddit.com, old.reddit.com);
//   *.reddit.com        the same;
//   forum.              hosts that begin so (forum.example.org);
//   /threads/           addresses whose path holds it (example.com/threads/123); a path is read
//                       with a "/" after it, so /forum/ also matches example.com/forum;
//   facebook.com/groups/  that host (and hosts under it) with a path that begins so.
// Hosts and paths are compared without regard to letter case. The service ships a list; the
// user may add a file of the same form.
class WeakSpotList {
public:
    // The list the service ships; Problems, when given, receives its bad lines (there should be
    // none).
    static WeakSpotList Shipped(std::vector<ListProblem>* problems = nullptr);

    // Adds the patterns of Text; each line that is no pattern is left out and reported, naming
    // FileName.
    std::vector<ListProblem> addText(std::string_view text, const std::string& fileName);
    // The same for a file; one that cannot be read, or is far larger than any list, is reported
    // as a whole and adds nothing.
    std::vector<ListProblem> addFile(const std::string& path);

    // Whether a result on Domain (a host name) at Url is a weak spot. Domain may be empty, then
    // the host of Url counts.
    bool matches(std::string_view domain, std::string_view url) const;

    std::size_t size() const { return rules_.size(); }

    static constexpr std::size_t kMaxFileBytes = 1 << 20;

private:
    enum class RuleKind { Domain, HostPrefix, PathPart, DomainPath };
    struct Rule {
        RuleKind kind = RuleKind::Domain;
        std::string host; // Domain, HostPrefix, DomainPath
        std::string path; // PathPart, DomainPath
    };
    std::vector<Rule> rules_;

    // The rule a line's pattern makes, or the reason it makes none.
    static std::string readRule(std::string_view pattern, Rule& rule);
};

} // namespace market
