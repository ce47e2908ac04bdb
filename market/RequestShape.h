#pragma once

#include <cstddef>
#include <string_view>

namespace market {

// The shape of the program's two requests and of the service's own paths, beside the server
// that reads them: the importer, too, has to know how long a term may be.
inline constexpr std::string_view kSuggestionPath = "/d/searchinventory/suggestion/";
inline constexpr std::string_view kSearchPath = "/search";
// The service's own paths: status, reload, clear-cache.
inline constexpr std::string_view kAdministrativePrefix = "/corvendi/";

// The owner's path that serves the signals of terms (see service/SignalsRequest.h).
inline constexpr std::string_view kSignalsPath = "/corvendi/signals";

// The body an administrative request may bring (the signals of 20,000 terms asked at once fit
// with room to spare); a longer one is refused with 413 unread.
inline constexpr std::size_t kMaxRequestBodyBytes = 8 * 1024 * 1024;

// A target longer than this is refused; the server's own limit on a request head is about the same.
inline constexpr std::size_t kMaxTargetBytes = 16 * 1024;

// Whether the program's request for Term fits within kMaxTargetBytes, with room left for the
// rest of the request head. The suggestion request is the longer of the two: it sends the term
// after "?term=", each blank as "%20".
bool TermFitsInRequest(std::string_view term);

} // namespace market
