#pragma once

#include "signals/Intent.h"
#include "signals/MonthlySearches.h"
#include "signals/SerpResults.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace market {

// What the service asks a provider for: Demand (suggestions with monthly searches for a seed) or
// Supply (how many pages hold a term as an exact phrase).
enum class ProviderKind { Demand, Supply };

// The market a run asks about. The program asks for "mkt=us&lang=en_US"; the service maps that
// to these, and the configuration may override them.
struct MarketLocale {
    std::string country = "us";  // ISO 3166 alpha-2, lower case
    std::string language = "en"; // ISO 639-1
    int locationCode = 2840;     // DataForSEO's and Google's code for the country
    int languageConstant = 1000; // Google Ads' language constant
};

// Why a call, or a whole provider, gave no figures. Each has a short text for the log and the
// status (FailureText), so the user learns what to fix.
enum class ProviderFailure {
    None,
    Unreachable,     // no connection, DNS, TLS
    TimedOut,        // no complete answer in time
    BadCredentials,  // 401/403, DataForSEO 40100, an invalid key
    PaymentRequired, // 402, DataForSEO 40200/40210, out of credit
    RateLimited,     // 429, DataForSEO 40202, retries spent
    ServerError,     // 5xx, DataForSEO 50000s, retries spent
    Refused,         // the provider refused this request (a keyword, a field)
    Malformed,       // an answer that does not read as the documented shape
    Oversized,       // an answer over the size limit, refused unread
    CapReached,      // a spending cap stopped the call before it was made
};

const char* FailureText(ProviderFailure failure);

// One HTTP request to a provider, as libcurl will send it.
struct OutgoingRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::string body;
    // HTTP Basic credentials, given to libcurl apart from the URL so that no URL, log line or
    // cache key ever holds them.
    std::string basicUser;
    std::string basicPassword;
    std::size_t maxAnswerBytes = 8 * 1024 * 1024;
    std::chrono::milliseconds timeout{30'000};
};

// What came back. Transport failures have curlCode != 0 and an empty body.
struct IncomingAnswer {
    int curlCode = 0;
    long httpStatus = 0;
    std::string body;
    bool oversized = false; // the body passed maxAnswerBytes; the transfer was stopped
    std::optional<std::chrono::milliseconds> retryAfter; // a Retry-After header, if any
    std::string transportError; // libcurl's message for curlCode, without the URL
};

// A Supply figure for one term of a call. No count means the provider has no figure (never an
// invented one).
struct TermCount {
    std::string term;
    std::optional<long long> pages;
    // The first page the count came with, when the answer lists it: kept for the signals.
    std::optional<SerpReading> serp = std::nullopt;
};

// A Demand suggestion as a provider gives it. No searches means "no data", kept apart from 0.
struct ProviderSuggestion {
    std::string term;
    std::optional<long long> searches;
    // What the same answer tells of the term besides its average, kept for the signals; empty
    // months and no intent where the answer gives none.
    MonthlySearches months = {};
    std::optional<SearchIntent> intent = std::nullopt;
    std::optional<int> difficulty = std::nullopt; // 0-100, where the answer rates the term
};

// The reading of one answer: either figures, or the failure of the whole call.
struct ProviderReading {
    ProviderFailure failure = ProviderFailure::None;
    std::string reason;     // for the log and the status; never holds a credential
    bool retryable = false; // 429, 5xx, DataForSEO 40202 and 50000s: worth another try
    std::optional<std::chrono::milliseconds> retryAfter; // the provider's own wait, if given
    std::vector<std::string> refusedTerms;    // terms that failed a batch: split and try again
    std::vector<std::string> unansweredTerms; // a lookup's terms left without an answer
    double costUsd = 0;         // what the call cost, as the provider states or the price says
    long long requestsSent = 0; // HTTP requests a lookup sent, retries included
    std::vector<ProviderSuggestion> suggestions; // Demand
    std::vector<TermCount> counts;               // Supply, one per term of the call
};

// How fast a provider may be asked: a token bucket (rate and burst) and calls in flight.
struct Pacing {
    double callsPerSecond = 1;
    int burst = 1;
    int maxInFlight = 1;
};

} // namespace market
