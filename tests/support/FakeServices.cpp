/*
 * Points the suggestion and search hosts at one loopback server for the object's lifetime,
 * shortens the download limits, and answers each request by its target: a suggestion target gets a
 * three-row page built from its term, any other target a fixed search page. The constructor saves
 * the hosts and limits before changing them, and the destructor puts them back. The saved limits
 * live in one file-level variable shared by every instance. targets() and suggestionTerms() read
 * back the request lines the server recorded.
 */
#include "support/FakeServices.h"

#include "dataservice/ServiceHosts.h"
#include "research/DownloadPage.h"

namespace {

// A target starting with this is a suggestion request, and the term follows it directly.
const std::string kSuggestionPrefix = "/d/searchinventory/suggestion/?term=";

DownloadLimits g_savedLimits;

// The text between the first and second blank of the request line, e.g. "GET /search?p=x HTTP/1.1"
// gives "/search?p=x"; empty when either blank is missing.
std::string targetOf(const std::string& request) {
    const std::size_t start = request.find(' ');
    const std::size_t end = request.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return request.substr(start + 1, end - start - 1);
}

// The term runs from the prefix up to "&mkt=" or the end, e.g. "...?term=red%20shoes&mkt=us" gives
// "red%20shoes"; a target without the prefix gives an empty term.
std::string termOf(const std::string& target) {
    if (target.rfind(kSuggestionPrefix, 0) != 0)
        return {};
    const std::size_t start = kSuggestionPrefix.size();
    const std::size_t end = target.find("&mkt=", start);
    return target.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Only "%20" is decoded; any other percent escape is kept as sent, and the i += 2 plus the loop
// step skip all three characters.
std::string decodeBlanks(const std::string& term) {
    std::string decoded;
    for (std::size_t i = 0; i < term.size(); ++i) {
        if (term.compare(i, 3, "%20") == 0) {
            decoded += ' ';
            i += 2;
        } else {
            decoded += term[i];
        }
    }
    return decoded;
}

// ASCII letters only, so the first row's link text is the decoded term in capitals.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

FakeServices::FakeServices() {
    ServiceHosts& hosts = CurrentServiceHosts();
    savedSuggestion_ = hosts.suggestion;
    savedSearch_ = hosts.search;
    // Search uses the same server, so both kinds of request land in one recorded order.
    hosts.suggestion = QByteArray::fromStdString(server.hostPort());
    hosts.search = hosts.suggestion;

    DownloadLimits& limits = CurrentDownloadLimits();
    // Saved before the limits are shortened, so the destructor can restore them.
    g_savedLimits = limits;
    limits.connectTimeout = std::chrono::seconds(2);
    limits.stallTimeout = std::chrono::seconds(5);
    limits.totalTimeout = std::chrono::seconds(10);

    // The handler holds no state, so the page depends only on the request's own target.
    server.setHandler([](const std::string& request) -> std::string {
        const std::string target = targetOf(request);
        if (target.rfind(kSuggestionPrefix, 0) == 0)
            return RawHttpServer::okResponse(suggestionPage(termOf(target)));
        return RawHttpServer::okResponse(
            "<html><body><p>Results 1 - 10 of about 120 for this phrase</p></body></html>");
    });
}

FakeServices::~FakeServices() {
    CurrentServiceHosts().suggestion = savedSuggestion_;
    CurrentServiceHosts().search = savedSearch_;
    CurrentDownloadLimits() = g_savedLimits;
}

// E.g. "Red Shoes" gives "red shoes", "red shoes tips", "red shoes books".
QList<QByteArray> FakeServices::topicsFor(const QByteArray& term) {
    const QByteArray lower = term.toLower();
    return {lower, lower + " tips", lower + " books"};
}

// E.g. "a%20b" gives rows "A B" (300), "a b tips" (200) and "a b books" (100), each cell starting
// with "&nbsp;".
std::string FakeServices::suggestionPage(const std::string& sentTerm) {
    const std::string term = decodeBlanks(sentTerm);
    std::string page = "<html><body><p>Searches done for the term</p><table>";
    const std::pair<const char*, std::string> rows[] = {
        {"300", upper(term)}, {"200", term + " tips"}, {"100", term + " books"}};
    for (const auto& [count, topic] : rows)
        page += "<tr><td>&nbsp;" + std::string(count) + "</td><td>&nbsp;<a href='x.html'>" + topic +
                "</a></td></tr>";
    return page + "</table></body></html>";
}

std::vector<std::string> FakeServices::targets() const {
    std::vector<std::string> result;
    for (const std::string& request : server.requests())
        result.push_back(targetOf(request));
    return result;
}

// Terms stay encoded as sent; call decodeBlanks on them to compare with typed text.
std::vector<std::string> FakeServices::suggestionTerms() const {
    std::vector<std::string> result;
    for (const std::string& target : targets())
        if (target.rfind(kSuggestionPrefix, 0) == 0)
            result.push_back(termOf(target));
    return result;
}
