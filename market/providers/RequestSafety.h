#pragma once

#include "providers/ProviderTypes.h"

#include <optional>
#include <string>
#include <string_view>

// What may go into a request's headers and address. A value from a provider's answer or from a
// file that went in as it stands could end a header early (a NUL) or add header lines of its own
// (CR, LF) to every request; such a value is refused, with a reason that names it and never
// shows it.
namespace market {

// Whether Text holds a CR, an LF or a NUL.
bool HoldsLineBreakOrNul(std::string_view text);

// Whether Token is an OAuth bearer token as RFC 6750 writes it: letters, digits and
// "-._~+/", then any '=' padding, at least one character before it.
bool IsBearerToken(std::string_view token);

// What part of the request holds a CR, an LF or a NUL ("a header", "the address", "the HTTP
// Basic login"); empty when none does. The client's last check before anything is sent.
std::string UnsafeRequestPart(const OutgoingRequest& request);

// A failure for every call when a credential holds a line break or NUL; nullopt when it holds
// neither. Label names the provider, What the credential ("API password").
std::optional<ProviderReading> RefusedCredential(std::string_view label, std::string_view what,
                                                 std::string_view value);

// A failure for every call when an address holds a blank or a control byte; nullopt when it
// holds neither. What names it ("base_url").
std::optional<ProviderReading> RefusedAddress(std::string_view label, std::string_view what,
                                              std::string_view url);

} // namespace market
