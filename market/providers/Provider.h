#pragma once

#include "providers/ProviderTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace market {

// What a provider needs from the configuration and the credentials store.
struct ProviderSettings {
    std::string baseUrl;      // overridable, so tests point it at a fake on 127.0.0.1
    std::string login;        // DataForSEO API login
    std::string password;     // DataForSEO API password
    std::string apiKey;       // SerpApi key
    std::string refreshToken; // Google Ads OAuth refresh token
    std::string clientId;     // Google Ads OAuth client
    std::string clientSecret;
    std::string customerId; // Google Ads customer, digits only
    std::string loginCustomerId;
    std::string tokenUrl;         // Google's OAuth token endpoint, overridable too
    std::string apiVersion;       // Google Ads API version ("v26"); empty: the one this build knows
    double pricePerCallUsd = 0;   // for providers that do not state a cost (SerpApi)
    std::string userAgent;        // names the program and a contact (Wikipedia asks for it)
    std::optional<Pacing> pacing; // overrides the provider's documented pacing (a plan's limits)
};

// One live data provider: how to ask it and how to read what it says. Building a request and
// reading an answer are pure, so the answer readers can be fuzzed and tested on documented
// shapes without a network; the transport, pacing, retries, cache and costs live elsewhere
// (ProviderClient, the sources).
class Provider {
public:
    virtual ~Provider() = default;

    virtual std::string id() const = 0;    // "serpapi": configuration and cache name
    virtual std::string label() const = 0; // "SerpApi", "Wikipedia articles": what users read
    virtual ProviderKind kind() const = 0;
    virtual bool paid() const = 0;
    virtual Pacing pacing() const = 0;
    virtual std::size_t maxTermsPerCall() const = 0; // 1 for Demand (one seed a call)
    virtual double estimatedCostUsd(std::size_t terms) const = 0;

    // Demand: terms holds the one seed; Supply: up to maxTermsPerCall() terms.
    virtual OutgoingRequest buildRequest(const std::vector<std::string>& terms,
                                         const MarketLocale& locale) const = 0;
    virtual ProviderReading readAnswer(const IncomingAnswer& answer,
                                       const std::vector<std::string>& terms) const = 0;

    // The cheapest call that proves the account works (for --check and the dialog's Test).
    virtual OutgoingRequest checkRequest(const MarketLocale& locale) const = 0;
    virtual ProviderReading readCheckAnswer(const IncomingAnswer& answer) const = 0;

    // A provider that must prepare each call (Google Ads exchanges its refresh token for a
    // short-lived access token) says so here; the client makes that call first.
    virtual bool needsAccessToken() const { return false; }
    virtual OutgoingRequest tokenRequest() const { return {}; }
    virtual ProviderReading readTokenAnswer(const IncomingAnswer&) { return {}; }

    // The failure of every call when the settings cannot make a request safe to send: a
    // credential holding a line break or a NUL (which would end a header early or add one), an
    // address or a version outside its alphabet. It names the setting, never its value; nullopt
    // when the settings are fit. The client asks before any call goes out.
    virtual std::optional<ProviderReading> refusedSettings() const { return std::nullopt; }
};

// The registry: "dataforseo", "dataforseo-ads", "serpapi", "wikipedia", "google-ads" (Demand
// "dataforseo" is Labs keyword suggestions; Supply "dataforseo" is the SERP count). Null for an
// unknown id or a kind the provider does not serve.
std::unique_ptr<Provider> MakeProvider(std::string_view id, ProviderKind kind,
                                       const ProviderSettings& settings);

// The ids MakeProvider knows for a kind, in the order the documentation lists them.
std::vector<std::string> ProviderIds(ProviderKind kind);

// The provider's documented public address, which MakeProvider uses when the settings name
// none; empty for an unknown id.
std::string DefaultBaseUrl(std::string_view id, ProviderKind kind);

} // namespace market
