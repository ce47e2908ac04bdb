#pragma once

#include "Market.h"
#include "RequestShape.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace market {

// What goes back for one request. The server adds the transport headers (Content-Length, Date,
// "Connection: close"); Headers holds the rest, Content-Type first.
struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool headOnly = false; // a HEAD request: the body only fixes Content-Length and is not sent
};

const char* ReasonPhrase(int status);
Answer HtmlAnswer(int status, std::string body);
Answer ErrorAnswer(int status, std::string_view message);

// What a request asks for, once its line is read: an answer made at once (errors, the index
// page), a suggestion page for a seed, a search page for a phrase, or an administrative path.
struct RoutedRequest {
    enum class Kind { Answered, Suggestion, Search, Administrative };
    Kind kind = Kind::Answered;
    Answer answer;    // Answered
    std::string term; // the seed, the phrase, or the administrative path
    // Suggestion: the query's "mkt" and "lang", decoded; empty when the query has none.
    std::string market;
    std::string language;
    std::string method; // Administrative
    bool headOnly = false;
};

// Whether the administrative paths exist for a request. Where they are hidden they answer as
// any unknown page does, so that nobody can tell they are there.
enum class AdministrativePaths { Served, Hidden };

// Routes one request from its method and its target exactly as it came on the request line.
RoutedRequest RouteRequest(std::string_view method, std::string_view target,
                           AdministrativePaths administrative = AdministrativePaths::Served);

// Whether Target names one of the service's administrative paths. The server lets these
// through only where AdministrativeAllowed says so.
bool IsAdministrativeTarget(std::string_view target);

// The answer to a request whose administrative path is not served here: the one an unknown
// page gets with the same method (404, or 405 for a method other than GET and HEAD).
Answer HiddenAdministrativeAnswer(std::string_view method, std::string_view target);

// The answers of a routed suggestion or search request; a search without a count gets a page
// that holds none.
Answer SuggestionAnswer(const RoutedRequest& request, const std::vector<Suggestion>& rows,
                        std::string_view monthLabel);
Answer SearchAnswer(const RoutedRequest& request, std::optional<long long> pages);
Answer JsonAnswer(int status, std::string body);

// Answers one request from its method and its target exactly as it came on the request line,
// percent escapes and raw bytes untouched (the readers below need them raw). No sockets here:
// the server hands over what the HTTP library parsed, and tests call this directly.
Answer AnswerRequest(const Market& market, std::string_view method, std::string_view target,
                     std::string_view monthLabel);

// The seed of a suggestion query, decoded. The program sends the term unencoded apart from its
// blanks, so a term holding "&" arrives as "term=a&b&mkt=us&lang=en_US": the value runs up to
// the last "&mkt=" when there is one. nullopt when the query has no "term=".
std::optional<std::string> SuggestionTermFromQuery(std::string_view query);

// The phrase of a search query, decoded, without its surrounding double quotes. A phrase holding
// "&" arrives raw, so a value that opens with "%22" runs up to its last "%22"; a phrase cut at
// "#" by the program arrives without its closing quote. nullopt when the query has no "p=".
std::optional<std::string> SearchPhraseFromQuery(std::string_view query);

// The pages, as the program reads them.
std::string SuggestionPage(std::string_view seed, const std::vector<Suggestion>& rows,
                           std::string_view monthLabel);
std::string SearchPage(std::string_view phrase, long long pages);
// A search page without the result line: the program reads no count from it and shows "?".
std::string SearchPageWithoutCount(std::string_view phrase);

// "November 2026" for the current month (UTC).
std::string CurrentMonthLabel();

} // namespace market
