/*
 * Turns weak-spot list text into rules and tests result addresses against them. addText splits the
 * text into lines, drops comments and blanks, and hands each pattern to readRule. readRule
 * lower-cases the pattern and makes it a path part, a host prefix, a domain, or a domain with a
 * path. Good rules are appended to rules_, and bad lines come back as ListProblems. matches
 * compares a result's lower-cased host and path with every rule.
 */
#include "signals/WeakSpotList.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

// A Qt resource in a static library is compiled in only when something names it.
static void LoadShippedListResource() {
    Q_INIT_RESOURCE(weak_spot_sites);
}

namespace market {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folds only A to Z. Every other byte, including each byte of non-ASCII UTF-8, passes unchanged,
// so a host written in Unicode never forms a valid label.
std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// One label of 1 to 63 characters from a to z, 0 to 9 and hyphen, neither starting nor ending with
// a hyphen. Capitals fail, so callers lower-case first.
bool IsHostLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Dot-separated labels of letters, digits and hyphens; Labels is how many there must be at least.
bool IsHostPart(std::string_view host, std::size_t labels) {
    // An empty label fails at once, so "a..b", a leading dot and a trailing dot are all rejected.
    // Example: "reddit.com" gives 2 labels, enough for a domain, while "forum" gives 1, enough
    // only for a prefix.
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string_view label = host.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!IsHostLabel(label))
            return false;
        ++count;
        if (dot == std::string_view::npos)
            return count >= labels;
        start = dot + 1;
    }
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

// True for the domain itself, or for a host that ends in "." followed by the domain.
// "old.reddit.com" under "reddit.com" has 14 and 10 characters, and character 3 is the dot.
// "notreddit.com" fails because character 2 is "t".
bool IsUnder(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

} // namespace

std::string ListProblem::text() const {
    return line > 0 ? file + ":" + std::to_string(line) + ": " + reason : file + ": " + reason;
}

// The caller passes a non-empty, trimmed pattern, and lower.front() relies on that. A leading "*."
// is dropped first, so "*.reddit.com" and "reddit.com" make the same rule. A host without a path
// needs at least two labels unless it ends in ".".
std::string WeakSpotList::readRule(std::string_view pattern, Rule& rule) {
    if (std::any_of(pattern.begin(), pattern.end(), IsBlank))
        return Quoted(pattern) + " holds a blank: write one pattern a line";
    if (pattern.find("://") != std::string_view::npos)
        return "a pattern names a host or a path, without http:// or https://";
    const std::string lower = LowerAscii(pattern);
    if (lower.front() == '/') {
        if (lower.size() < 2)
            return "\"/\" alone would match every page";
        rule = {RuleKind::PathPart, {}, lower};
        return {};
    }
    const std::size_t slash = lower.find('/');
    std::string host = lower.substr(0, slash);
    if (host.starts_with("*."))
        host.erase(0, 2);
    // The prefix keeps its trailing dot, so "forum." matches "forum.example.org" but not
    // "forums.example.org".
    if (slash == std::string::npos && host.ends_with('.')) {
        host.pop_back();
        if (!IsHostPart(host, 1))
            return Quoted(pattern) + " is not the beginning of a host name";
        rule = {RuleKind::HostPrefix, host + ".", {}};
        return {};
    }
    if (!IsHostPart(host, 2))
        return Quoted(pattern) + " is not a host name such as reddit.com";
    // The path keeps its leading slash: "facebook.com/groups/" gives host "facebook.com" and path
    // "/groups/".
    if (slash == std::string::npos)
        rule = {RuleKind::Domain, host, {}};
    else
        rule = {RuleKind::DomainPath, host, lower.substr(slash)};
    return {};
}

std::vector<ListProblem> WeakSpotList::addText(std::string_view text, const std::string& fileName) {
    // Editors on Windows open a UTF-8 file with a byte-order mark, which is no part of a pattern.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<ListProblem> problems;
    int lineNumber = 0;
    std::size_t start = 0;
    // Every line counts towards lineNumber, blank or not, so reported numbers match the file. A
    // last line without a newline is still read.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        ++lineNumber;
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Everything from "#" on is cut before trimming. Trimming also removes the carriage return
        // of Windows line ends.
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        Rule rule;
        const std::string problem = readRule(line, rule);
        if (problem.empty())
            rules_.push_back(std::move(rule));
        else
            problems.push_back({fileName, lineNumber, problem});
    }
    return problems;
}

std::vector<ListProblem> WeakSpotList::addFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {{path, 0, "cannot be read: " + file.errorString().toStdString()}};
    // Reads one byte past the limit, so a larger file is caught without reading it whole.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > static_cast<qsizetype>(kMaxFileBytes))
        return {{path, 0, "is larger than 1 MiB, far more than a list of sites"}};
    if (file.error() != QFileDevice::NoError)
        return {{path, 0, "cannot be read: " + file.errorString().toStdString()}};
    return addText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                   path);
}

WeakSpotList WeakSpotList::Shipped(std::vector<ListProblem>* problems) {
    LoadShippedListResource();
    WeakSpotList list;
    std::vector<ListProblem> found = list.addFile(":/market/weak-spot-sites.txt");
    if (problems)
        *problems = std::move(found);
    return list;
}

bool WeakSpotList::matches(std::string_view domain, std::string_view url) const {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                      QUrl::TolerantMode);
    // A given domain wins over the URL's host. A trailing dot is dropped so that "reddit.com."
    // still matches.
    std::string host = LowerAscii(domain.empty() ? parsed.host().toStdString() : domain);
    if (host.ends_with('.'))
        host.pop_back();
    // The percent-encoded path is lower-cased and gets a "/" appended. "example.com/forum" gives
    // "/forum/", which the pattern "/forum/" then finds, and an empty path gives "/".
    const std::string path = LowerAscii(parsed.path(QUrl::FullyEncoded).toStdString()) + "/";
    return std::any_of(rules_.begin(), rules_.end(), [&](const Rule& rule) {
        switch (rule.kind) {
        case RuleKind::Domain:
            return IsUnder(host, rule.host);
        case RuleKind::HostPrefix:
            return host.starts_with(rule.host);
        case RuleKind::PathPart:
            return path.find(rule.path) != std::string::npos;
        case RuleKind::DomainPath:
            return IsUnder(host, rule.host) && path.starts_with(rule.path);
        }
        return false;
    });
}

} // namespace market
