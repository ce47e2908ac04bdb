#pragma once

#include "providers/Provider.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace market {

class HttpClient;

// One live provider as the sources ask it. The service's channels go through ProviderClient
// (pacing, retries, batch splitting); tests may give a channel of their own.
class LookupChannel {
public:
    using Done = std::function<void(ProviderReading)>;

    virtual ~LookupChannel() = default;
    virtual const Provider& provider() const = 0;
    // Done is called exactly once, on any thread.
    virtual void lookup(std::vector<std::string> terms, const MarketLocale& locale, Done done) = 0;
    virtual void check(const MarketLocale& locale, Done done) = 0;
};

// A channel through the shared HttpClient, paced as the provider asks.
std::unique_ptr<LookupChannel> MakeClientChannel(HttpClient& http,
                                                 std::shared_ptr<Provider> provider,
                                                 std::chrono::seconds longestLookup);

} // namespace market
