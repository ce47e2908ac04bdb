#pragma once

#include <string>
#include <string_view>
#include <vector>

// A credential comes back from a provider, or reaches a log line, in other spellings than the
// one the user wrote: percent-encoded as in the URL of the request (hex digits in either case),
// form-encoded ('+' for a space), JSON-escaped as in a request body, or, for HTTP Basic, as the
// Base64 of "login:password". Hiding only the raw form lets the others through.
namespace market {

// Text with each secret, in any of those spellings or a mix of them, replaced by "***". Empty
// secrets are ignored. The result stops once it holds Keep bytes, for a caller that cuts there
// anyway (a provider's message may be megabytes long).
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets,
                        std::size_t keep = std::string::npos);

// The Base64 of "login:password" that HTTP Basic sends, in the standard and the URL-safe
// alphabet, both without their '=' padding so that an echo which dropped it is found too: the
// secrets to hide beside the login and the password. Empty when both are empty.
std::vector<std::string> BasicCredentialSecrets(std::string_view login, std::string_view password);

// How long a spelling of Secret can grow: a byte written as "\u00XX" takes six.
std::size_t LongestSpelling(std::string_view secret);

// The whole spellings of Secret a text may hold: raw; percent-encoded with upper- and
// lower-case hex, a space as "%20" or "+"; JSON-escaped as a JSON writer leaves it and with
// every byte beyond ASCII or below 0x20 as "\uXXXX" (in either case) and '/' as "\/".
std::vector<std::string> SecretSpellings(std::string_view secret);

} // namespace market
