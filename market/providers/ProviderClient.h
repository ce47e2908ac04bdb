#pragma once

#include "providers/Provider.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace market {

class HttpClient;

// How hard the client tries before it gives a lookup up.
struct ProviderClientLimits {
    int maxRetries = 4;                            // further tries of one call after the first
    std::chrono::milliseconds firstBackoff{1'000}; // doubled each retry, with jitter
    std::chrono::milliseconds longestBackoff{60'000};
    std::chrono::milliseconds longestLookup{180'000}; // from lookup() to done, waits included
};

// Asks one provider through the shared HttpClient within its pacing: a token bucket at its
// documented rate, at most maxInFlight calls at once, 429 and 5xx retried with exponential
// backoff and jitter a bounded number of times (honouring a delay the provider sends), and a
// batch that one refused term failed split in halves and tried again. Done is called once per
// lookup, on the HttpClient's thread, with every term of the lookup accounted for: Supply
// counts hold every answered term (a count, or none when the provider has no figure or refused
// the term, which refusedTerms then lists), in the order asked; terms whose calls failed are in
// unansweredTerms, and failure and reason then tell the first failure. costUsd adds up every
// call made, retries included. lookup() and check() may be called from any thread. The
// HttpClient must outlive the client; destroying the HttpClient ends every lookup.
class ProviderClient {
public:
    ProviderClient(HttpClient& http, std::shared_ptr<Provider> provider,
                   ProviderClientLimits limits = {});
    ~ProviderClient();
    ProviderClient(const ProviderClient&) = delete;
    ProviderClient& operator=(const ProviderClient&) = delete;

    void lookup(std::vector<std::string> terms, const MarketLocale& locale,
                std::function<void(ProviderReading)> done);
    void check(const MarketLocale& locale, std::function<void(ProviderReading)> done);

    const Provider& provider() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace market
