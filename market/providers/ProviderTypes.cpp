/*
 * Maps each ProviderFailure to the short phrase shown for it in checks, the log and the status,
 * with one fallback phrase for a value that matches no enumerator.
 */
#include "providers/ProviderTypes.h"

namespace market {

// The words --check, the log and the status use; "ok" is left to the caller.
const char* FailureText(ProviderFailure failure) {
    // The switch has no default case, so every named failure needs a case here of its own, and a
    // new one added without a case gets the fallback text below.
    switch (failure) {
    case ProviderFailure::None:
        return "ok";
    case ProviderFailure::Unreachable:
        return "unreachable";
    case ProviderFailure::TimedOut:
        return "timed out";
    case ProviderFailure::BadCredentials:
        return "bad credentials";
    case ProviderFailure::PaymentRequired:
        return "payment required";
    case ProviderFailure::RateLimited:
        return "rate-limited";
    case ProviderFailure::ServerError:
        return "server error";
    case ProviderFailure::Refused:
        return "refused";
    case ProviderFailure::Malformed:
        return "malformed answer";
    case ProviderFailure::Oversized:
        return "oversized answer";
    case ProviderFailure::CapReached:
        return "spending cap reached";
    }
    // Reached only by a value cast into the enum from outside its named enumerators.
    return "unknown failure";
}

} // namespace market
