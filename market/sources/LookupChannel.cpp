/*
 * Adapts ProviderClient to the LookupChannel interface. MakeClientChannel fills
 * ProviderClientLimits with longestLookup, and ClientChannel forwards provider, lookup and check
 * to its ProviderClient, moving the terms and Done callback through.
 */
#include "sources/LookupChannel.h"

#include "providers/ProviderClient.h"

namespace market {

namespace {

class ClientChannel : public LookupChannel {
public:
    ClientChannel(HttpClient& http, std::shared_ptr<Provider> provider, ProviderClientLimits limits)
        : client_(http, std::move(provider), limits) {}

    const Provider& provider() const override { return client_.provider(); }
    void lookup(std::vector<std::string> terms, const MarketLocale& locale, Done done) override {
        client_.lookup(std::move(terms), locale, std::move(done));
    }
    void check(const MarketLocale& locale, Done done) override {
        client_.check(locale, std::move(done));
    }

private:
    ProviderClient client_;
};

} // namespace

std::unique_ptr<LookupChannel> MakeClientChannel(HttpClient& http,
                                                 std::shared_ptr<Provider> provider,
                                                 std::chrono::seconds longestLookup) {
    ProviderClientLimits limits;
    // The other limits keep ProviderClientLimits' defaults.
    limits.longestLookup = longestLookup;
    return std::make_unique<ClientChannel>(http, std::move(provider), limits);
}

} // namespace market
