#pragma once

#include "Market.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace market {

inline constexpr std::string_view kSuggestionPath = "/d/searchinventory/suggestion/";
inline constexpr std::string_view kSearchPath = "/search";

// A request line or header block longer than this is refused.
inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;

struct Answer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    bool headOnly = false; // a HEAD request: headers with the body's length, no body
};

// The bytes that go out: status line, Content-Type, Content-Length, "Connection: close", body.
std::string SerializeAnswer(const Answer& answer);
const char* ReasonPhrase(int status);
Answer ErrorAnswer(int status, std::string_view message);

// Answers one request head (request line and header lines, up to the empty line).
Answer AnswerRequest(const Market& market, std::string_view head, std::string_view monthLabel);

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

// "November 2026" for the current month (UTC).
std::string CurrentMonthLabel();

} // namespace market
