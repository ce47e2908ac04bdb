/*
 * Routes HTTP request lines for the market service and builds the HTML and JSON answers it
 * returns. RouteRequest checks the request line, splits the path from the query, and sorts the
 * request into one of four kinds: an administrative path, a suggestion lookup, a page-count
 * search, or a finished Answer (the root page or an error). Callers that look up data take the
 * term from the RoutedRequest and pass their results to SuggestionAnswer or SearchAnswer.
 * AnswerRequest runs the whole path against a Market and treats administrative paths as unknown.
 * Each Answer built from a routed request gets that request's headOnly flag.
 */
#include "http/MarketHttp.h"

#include "MarketText.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace market {

namespace {

// Where the value of Key starts in Query (Key at the start or after "&"), or npos.
std::size_t ValueStart(std::string_view query, std::string_view key) {
    // Tries only positions that start the query or follow an "&", so "xp=1" never matches the key
    // "p=". For the query "a=1&term=x" and the key "term=", it returns 9. The loop allows pos ==
    // size after a trailing "&"; there substr is empty and nothing matches.
    std::size_t pos = 0;
    while (pos <= query.size()) {
        if (query.substr(pos, key.size()) == key)
            return pos + key.size();
        std::size_t amp = query.find('&', pos);
        if (amp == std::string_view::npos)
            break;
        pos = amp + 1;
    }
    return std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Finds the last "%22" in any letter case. Stopping at i >= 3 keeps i - 3 from wrapping, so text
// shorter than three characters gives npos.
std::size_t LastQuoteEscape(std::string_view text) {
    for (std::size_t i = text.size(); i >= 3; --i)
        if (StartsWithNoCase(text.substr(i - 3), "%22"))
            return i - 3;
    return std::string_view::npos;
}

// The value of Key in a suggestion query, up to the next "&"; empty when absent. The term comes
// first and may hold "&" itself, so the last "&key=" counts.
std::string QueryValue(std::string_view query, std::string_view key) {
    // Needs a leading "&", so a key at the very start of the query is never found. For
    // "term=a&mkt=b&mkt=us&lang=en", the value for mkt is "us".
    std::string needle(1, '&');
    needle.append(key).push_back('=');
    const std::size_t at = query.rfind(needle);
    if (at == std::string_view::npos)
        return {};
    const std::string_view value = query.substr(at + needle.size());
    return PercentDecode(value.substr(0, value.find('&')));
}

std::string PageHead(std::string_view title) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
           "</title></head>\n<body>\n";
}

// Indexed by tm_mon, which runs from 0 to 11.
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

} // namespace

// Any status not listed gets the generic phrase "Error".
const char* ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

Answer HtmlAnswer(int status, std::string body) {
    Answer a;
    a.status = status;
    a.headers.emplace_back("Content-Type", "text/html");
    a.body = std::move(body);
    return a;
}

// The title, such as "404 Not Found", serves as both the page title and the heading. Only the
// message is HTML-escaped.
Answer ErrorAnswer(int status, std::string_view message) {
    const std::string title = std::to_string(status) + " " + ReasonPhrase(status);
    return HtmlAnswer(status, PageHead(title) + "<h1>" + title + "</h1>\n<p>" +
                                  HtmlEscape(message) + "</p>\n</body></html>\n");
}

// The term ends at the last "&mkt=" when that lies after the term's start, so a raw "&" inside the
// term survives. For "term=salt&pepper&mkt=us", start is 5 and "&mkt=" is at 16, which gives
// "salt&pepper". Without such an "&mkt=", the term stops at the next "&". An absent key gives
// nullopt, while "term=" alone gives an empty term.
std::optional<std::string> SuggestionTermFromQuery(std::string_view query) {
    std::size_t start = ValueStart(query, "term=");
    if (start == std::string_view::npos)
        return std::nullopt;
    std::size_t end = query.rfind("&mkt=");
    if (end == std::string_view::npos || end < start)
        end = query.find('&', start);
    if (end == std::string_view::npos)
        end = query.size();
    return PercentDecode(query.substr(start, end - start));
}

// A value opening with "%22" runs to the end of the last "%22" in the rest of the query, so "&"
// inside the quotes stays. For "p=%22a&b%22&x=1", the close is at 6, which gives "%22a&b%22" and
// then "a&b". A close of 0 is the opening quote itself, so with no closing quote the rest of the
// query is taken whole. Quotes are stripped after decoding, at most one at each end.
std::optional<std::string> SearchPhraseFromQuery(std::string_view query) {
    std::size_t start = ValueStart(query, "p=");
    if (start == std::string_view::npos)
        return std::nullopt;
    std::string_view value = query.substr(start);
    if (StartsWithNoCase(value, "%22")) {
        std::size_t close = LastQuoteEscape(value);
        if (close != std::string_view::npos && close >= 3)
            value = value.substr(0, close + 3);
    } else {
        value = value.substr(0, value.find('&'));
    }
    std::string phrase = PercentDecode(value);
    if (!phrase.empty() && phrase.front() == '"')
        phrase.erase(0, 1);
    if (!phrase.empty() && phrase.back() == '"')
        phrase.pop_back();
    return phrase;
}

std::string SuggestionPage(std::string_view seed, const std::vector<Suggestion>& rows,
                           std::string_view monthLabel) {
    // The program reads from the first " done " on and takes the cells in pairs, so nothing after
    // that line may hold a "<td>" but the rows. Counts are plain digits; the link text carries no
    // entity, since the reader takes what follows the last ";" or ">".
    std::string page = PageHead("Keyword suggestions");
    page += "<h2>Related searches for: " + HtmlEscape(DisplayTerm(seed)) + "</h2>\n";
    page += "<p>Searches done in " + std::string(monthLabel) + "</p>\n";
    page += "<table>\n<tr><th>Searches</th><th>Search term</th></tr>\n";
    for (const Suggestion& s : rows) {
        // A negative count prints "?". The term is percent-encoded in the link, and "&amp;"
        // decodes to "&" in a browser, so following the link routes back to this term with mkt=us
        // and lang=en_US.
        const std::string searches = s.searches < 0 ? "?" : std::to_string(s.searches);
        page += "<tr><td>&nbsp;" + searches + "</td><td>&nbsp;<a href='" +
                std::string(kSuggestionPath) + "?term=" + PercentEncode(s.term) +
                "&amp;mkt=us&amp;lang=en_US'>" + s.term + "</a></td></tr>\n";
    }
    page += "</table>\n</body></html>\n";
    return page;
}

std::string SearchPage(std::string_view phrase, long long pages) {
    // The count line comes first: the program reads the first "of about" on the page and the
    // first "for" within 100 characters after it.
    const long long shown = std::min(pages, 10LL);
    // At most ten results are listed. A page count of 0 gives "Results 0 - 0" and no list items.
    std::string page = PageHead("Web search");
    page += "<p>Results " + std::to_string(shown > 0 ? 1 : 0) + " - " + std::to_string(shown) +
            " of about " + ThousandsSeparated(pages) + " for <b>" + HtmlEscape(phrase) +
            "</b></p>\n<ol>\n";
    // Every listed link shares one path segment built from MatchKey of the phrase, plus the
    // result's number.
    const std::string slug = PercentEncode(MatchKey(phrase));
    for (long long i = 1; i <= shown; ++i)
        page += "<li><a href='http://www.example.com/" + slug + "/" + std::to_string(i) + "'>" +
                HtmlEscape(phrase) + " - page " + std::to_string(i) + "</a></li>\n";
    page += "</ol>\n</body></html>\n";
    return page;
}

std::string SearchPageWithoutCount(std::string_view phrase) {
    // No "of about" line at all: the program then shows "?" instead of a count.
    return PageHead("Web search") + "<p>No page count for <b>" + HtmlEscape(phrase) +
           "</b>: the configured sources have none.</p>\n</body></html>\n";
}

std::string CurrentMonthLabel() {
    // Uses UTC through gmtime_r, so near a month's boundary the label can differ from the local
    // month. The label is the month's full name followed by tm_year + 1900.
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    return std::string(kMonths[parts.tm_mon]) + " " + std::to_string(parts.tm_year + 1900);
}

bool IsAdministrativeTarget(std::string_view target) {
    // substr clamps, so a target shorter than the prefix simply fails the comparison.
    return target.substr(0, kAdministrativePrefix.size()) == kAdministrativePrefix;
}

Answer JsonAnswer(int status, std::string body) {
    Answer a;
    a.status = status;
    a.headers.emplace_back("Content-Type", "application/json");
    a.body = std::move(body);
    return a;
}

RoutedRequest RouteRequest(std::string_view method, std::string_view target,
                           AdministrativePaths administrative) {
    // Routing works in this order: size and shape of the line first, then administrative paths
    // before the method check, so those paths may use any method. After that, suggestions,
    // searches, the root page, and 404 for everything else.
    RoutedRequest routed;
    routed.headOnly = method == "HEAD";
    auto answered = [&routed](Answer answer) {
        routed.kind = RoutedRequest::Kind::Answered;
        routed.answer = std::move(answer);
        return routed;
    };
    // The size check runs before the shape check, so an overlong target gets 414 even when it is
    // also malformed.
    if (target.size() > kMaxTargetBytes)
        return answered(ErrorAnswer(414, "The request line is too long."));
    // An origin-form target without blanks; a lenient parser may hand over "/a b" from
    // "GET /a b HTTP/1.1", which was never a valid request line.
    if (method.empty() || target.empty() || target.front() != '/' ||
        target.find_first_of(" \r\n") != std::string_view::npos)
        return answered(ErrorAnswer(400, "Malformed request line."));

    // Splits at the first "?". With none, substr(0, npos) keeps the whole target as the path.
    std::size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    // The Administrative kind carries the path in term and the raw method, leaving the handling to
    // the caller. When administrative paths are Hidden, such a path falls through to the method
    // check and then the later path matches.
    if (administrative == AdministrativePaths::Served && IsAdministrativeTarget(path)) {
        routed.kind = RoutedRequest::Kind::Administrative;
        routed.term = std::string(path);
        routed.method = std::string(method);
        return routed;
    }

    if (method != "GET" && method != "HEAD") {
        Answer a = ErrorAnswer(405, "Only GET is served here.");
        a.headers.emplace_back("Allow", "GET, HEAD");
        return answered(std::move(a));
    }

    std::string_view query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    // A fragment never belongs to the request; a client that sends one anyway gets it cut.
    if (std::size_t hash = query.find('#'); hash != std::string_view::npos)
        query = query.substr(0, hash);

    // Accepts kSuggestionPath as written and also the same text without its last character.
    if (path == kSuggestionPath || path == kSuggestionPath.substr(0, kSuggestionPath.size() - 1)) {
        auto seed = SuggestionTermFromQuery(query);
        if (!seed)
            return answered(ErrorAnswer(400, "The query needs a term: ?term=..."));
        // The check runs on the decoded term, because "%00" decodes to a NUL byte.
        if (seed->find('\0') != std::string::npos)
            return answered(ErrorAnswer(400, "The term holds a NUL byte."));
        routed.kind = RoutedRequest::Kind::Suggestion;
        routed.term = std::move(*seed);
        // mkt and lang are empty when absent.
        routed.market = QueryValue(query, "mkt");
        routed.language = QueryValue(query, "lang");
        return routed;
    }
    if (path == kSearchPath) {
        auto phrase = SearchPhraseFromQuery(query);
        if (!phrase)
            return answered(ErrorAnswer(400, "The query needs a phrase: ?p=%22...%22"));
        if (phrase->find('\0') != std::string::npos)
            return answered(ErrorAnswer(400, "The phrase holds a NUL byte."));
        routed.kind = RoutedRequest::Kind::Search;
        routed.term = std::move(*phrase);
        return routed;
    }
    if (path == "/")
        return answered(HtmlAnswer(
            200, PageHead("corvendi-market") +
                     "<h1>corvendi-market</h1>\n<p>Keyword suggestions: <a href='" +
                     std::string(kSuggestionPath) + "?term=learn&amp;mkt=us&amp;lang=en_US'>" +
                     std::string(kSuggestionPath) + "?term=...</a><br>\nPage counts: <a href='" +
                     std::string(kSearchPath) + "?p=%22learn%22'>" + std::string(kSearchPath) +
                     "?p=%22...%22</a></p>\n</body></html>\n"));
    return answered(ErrorAnswer(404, "No such page here."));
}

// Routes as if no administrative paths existed, returns the Answer the routing filled in, and
// copies the HEAD flag onto it.
Answer HiddenAdministrativeAnswer(std::string_view method, std::string_view target) {
    RoutedRequest routed = RouteRequest(method, target, AdministrativePaths::Hidden);
    routed.answer.headOnly = routed.headOnly;
    return routed.answer;
}

Answer SuggestionAnswer(const RoutedRequest& request, const std::vector<Suggestion>& rows,
                        std::string_view monthLabel) {
    Answer answer = HtmlAnswer(200, SuggestionPage(request.term, rows, monthLabel));
    answer.headOnly = request.headOnly;
    return answer;
}

// Without a page count, the page leaves out the "of about" line entirely.
Answer SearchAnswer(const RoutedRequest& request, std::optional<long long> pages) {
    Answer answer = HtmlAnswer(200, pages ? SearchPage(request.term, *pages)
                                          : SearchPageWithoutCount(request.term));
    answer.headOnly = request.headOnly;
    return answer;
}

Answer AnswerRequest(const Market& market, std::string_view method, std::string_view target,
                     std::string_view monthLabel) {
    // A market alone has no administrative paths: they are unknown pages here.
    RoutedRequest routed = RouteRequest(method, target, AdministrativePaths::Hidden);
    // Suggestion and search lookups go to the Market. Every other kind already holds its Answer
    // from RouteRequest.
    switch (routed.kind) {
    case RoutedRequest::Kind::Suggestion:
        return SuggestionAnswer(routed, market.suggestions(routed.term), monthLabel);
    case RoutedRequest::Kind::Search:
        return SearchAnswer(routed, market.pages(routed.term));
    case RoutedRequest::Kind::Administrative:
    case RoutedRequest::Kind::Answered:
        break;
    }
    routed.answer.headOnly = routed.headOnly;
    return routed.answer;
}

} // namespace market
