#pragma once

#include "providers/ProviderTypes.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading helpers every provider shares: how a transfer and its HTTP status end, JSON bodies,
// counts, reason texts that hold no secret, and the pieces of request URLs.
namespace market {

ProviderReading FailedReading(ProviderFailure failure, std::string reason, bool retryable = false,
                              std::optional<std::chrono::milliseconds> retryAfter = std::nullopt);

// A failed reading when the call did not come back as a complete 2xx answer (transport failure,
// oversized, timed out, an HTTP error status); nullopt when the body is worth reading. Label
// names the provider in the reason.
std::optional<ProviderReading> ReadHttpOutcome(const IncomingAnswer& answer,
                                               std::string_view label);

// The body as a JSON object; nullopt for anything else (not JSON, an array, a bare value).
std::optional<QJsonObject> ReadJsonObject(const std::string& body);

// A count as providers write it: a JSON number, or a 64-bit integer sent as a JSON string.
// Null, absent, negative, fractional or out-of-range values are "no data".
std::optional<long long> ReadCount(const QJsonValue& value);

// A text from a provider made fit for a reason: each secret replaced by "***" in every spelling
// it may take (a provider may echo a key it refused, or the URL that carried it; see
// SecretSpellings.h), printable ASCII, at most maxChars.
std::string SafeReasonText(std::string_view text, const std::vector<std::string>& secrets,
                           std::size_t maxChars = 160);

// The term as an exact-phrase query: "learn guitar" in double quotes, quotes inside dropped.
std::string QuotedPhrase(std::string_view term);

// Percent-encodes a query value, keeping RFC 3986's unreserved characters; a space becomes "+"
// or "%20" as the provider's documentation writes it.
std::string EncodeQueryValue(std::string_view text, bool spaceAsPlus);

// Text as a JSON string literal, quotes included, so that request bodies can be written in the
// field order the providers document.
std::string JsonString(std::string_view text);

// Texts as JSON string literals joined by commas, the inside of a JSON array.
std::string JsonStringList(const std::vector<std::string>& texts);

// The configured base URL (with or without a trailing slash) followed by Path.
std::string JoinUrl(std::string_view base, std::string_view path);

} // namespace market
