#pragma once

#include "http/MarketHttp.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace market {

// A request of the owner's signals path:
//   GET  /corvendi/signals?mkt=<market>&lang=<language>&term=<term>  one term;
//   POST /corvendi/signals?mkt=<market>&lang=<language>, body {"terms": ["a", "b", ...]}.
struct SignalsRequest {
    std::string mkt;
    std::string lang;
    std::vector<std::string> terms;
    bool many = false; // asked by POST: answered as a list, in the order given
};

inline constexpr std::size_t kMaxSignalsTerms = 20'000;

// The request, or the answer that refuses it: 400 with a one-line reason for one that is
// malformed, 405 for another method, 413 for more than kMaxSignalsTerms terms.
struct SignalsRequestReading {
    std::optional<SignalsRequest> request;
    Answer refusal;
};
SignalsRequestReading ReadSignalsRequest(std::string_view method, std::string_view target,
                                         std::string_view body);

// The value of Key in Target's query, percent-decoded; nullopt when the query does not name it.
std::optional<std::string> QueryParameter(std::string_view target, std::string_view key);

} // namespace market
