#pragma once

#include "providers/Provider.h"

#include <functional>
#include <memory>
#include <vector>

namespace market {

class HttpClient;

// Asks one provider through the shared HttpClient within its pacing: a token bucket at its
// documented rate, at most maxInFlight calls at once, 429 and 5xx retried with exponential
// backoff and jitter a bounded number of times (honouring a delay the provider sends), and a
// batch that one refused term failed split in halves and tried again. Done is called once per
// lookup, on the HttpClient's thread, with every term of the lookup accounted for.
class ProviderClient {
public:
    ProviderClient(HttpClient& http, std::shared_ptr<Provider> provider);
    ~ProviderClient();

    void lookup(std::vector<std::string> terms, const MarketLocale& locale,
                std::function<void(ProviderReading)> done);
    void check(const MarketLocale& locale, std::function<void(ProviderReading)> done);

    const Provider& provider() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace market
