/*
 * Screens configured values and built requests for bytes that could split or forge HTTP header
 * lines. HoldsLineBreakOrNul is the shared test. UnsafeRequestPart applies it to each part of a
 * finished request and names the first part that fails. RefusedCredential and RefusedAddress turn
 * a bad setting into a failed reading before any request is built, with a message that names the
 * value but never echoes it.
 */
#include "providers/RequestSafety.h"

#include "providers/ProviderAnswer.h"

#include <algorithm>

namespace market {

bool HoldsLineBreakOrNul(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; the literal alone would end at it and search
    // only CR and LF.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsBearerToken(std::string_view token) {
    // Body counts the leading run of token characters, and everything after it must be '='
    // padding. "abc==" gives body 3 and passes. "==" gives body 0 and fails. "a=b" fails because
    // 'b' follows the padding.
    std::size_t body = 0;
    while (body < token.size()) {
        const char c = token[body];
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                             c == '~' || c == '+' || c == '/';
        if (!allowed)
            break;
        ++body;
    }
    return body > 0 && std::all_of(token.begin() + static_cast<std::ptrdiff_t>(body), token.end(),
                                   [](char c) { return c == '='; });
}

// The parts are checked in a fixed order and only the first offender is named; an empty string
// means the request may go out.
std::string UnsafeRequestPart(const OutgoingRequest& request) {
    if (HoldsLineBreakOrNul(request.url))
        return "the address";
    if (HoldsLineBreakOrNul(request.method))
        return "the method";
    for (const std::string& header : request.headers) {
        if (HoldsLineBreakOrNul(header))
            return "a header";
    }
    if (HoldsLineBreakOrNul(request.basicUser))
        return "the HTTP Basic login";
    if (HoldsLineBreakOrNul(request.basicPassword))
        return "the HTTP Basic password";
    return {};
}

std::optional<ProviderReading> RefusedCredential(std::string_view label, std::string_view what,
                                                 std::string_view value) {
    if (!HoldsLineBreakOrNul(value))
        return std::nullopt;
    return FailedReading(ProviderFailure::BadCredentials,
                         std::string(label) + ": bad credentials: the " + std::string(what) +
                             " holds a line break or a NUL byte, which no request can carry: "
                             "enter it again on one line");
}

std::optional<ProviderReading> RefusedAddress(std::string_view label, std::string_view what,
                                              std::string_view url) {
    // Stricter than the header test: a space, a tab, every control byte and DEL all count, so a
    // base_url with a stray blank is refused. Bytes above 0x7f pass.
    const bool unsafe = std::any_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
    if (!unsafe)
        return std::nullopt;
    // An address gives Refused, while a bad credential above gives BadCredentials, so the user is
    // told which setting to fix.
    return FailedReading(ProviderFailure::Refused, std::string(label) + ": refused: the " +
                                                       std::string(what) +
                                                       " holds a blank or a control character");
}

} // namespace market
