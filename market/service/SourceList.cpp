/*
 * Turns a list of source ids into Sources for one side of the market, demand or supply.
 * BuildSourceList takes the ids in order and gives each its label; every id but "files" and
 * "synthetic" also gets a provider built from SettingsFor and a channel over a shared HttpClient.
 * MissingCredentials does not remove a source that lacks keys; it only fills the source's unusable
 * text.
 */
#include "providers/HttpClient.h"
#include "service/MarketService.h"

namespace market {

namespace {

// The credentials a provider cannot work without; empty when it has them.
std::string MissingCredentials(const std::string& id, const Credentials& c,
                               const MarketConfig& config) {
    // The four DataForSEO ids share one login and password, so each one is refused for the same
    // missing pair. SerpApi needs only its key. Google Ads also needs the client and customer ids
    // from the configuration.
    if ((id == "dataforseo" || id == "dataforseo-ads" || id == "dataforseo-difficulty" ||
         id == "dataforseo-top-ten") &&
        (c.dataforseoLogin.empty() || c.dataforseoPassword.empty()))
        return "no DataForSEO API login and password configured";
    if (id == "serpapi" && c.serpapiKey.empty())
        return "no SerpApi key configured";
    if (id == "google-ads" && (c.googleRefreshToken.empty() || config.googleClientId.empty() ||
                               config.googleCustomerId.empty()))
        return "Google Ads is not connected (no refresh token, client or customer id)";
    return {};
}

ProviderSettings SettingsFor(const std::string& id, const MarketConfig& config,
                             const Credentials& c) {
    ProviderSettings s;
    // Every provider sends the same user agent, built from the homepage and support-email macros,
    // whichever branch below fills the rest. An id that no branch names keeps only this user
    // agent.
    s.userAgent = "corvendi-market/2.0 (" CORVENDI_HOMEPAGE_URL "; " CORVENDI_SUPPORT_EMAIL ")";
    if (id == "dataforseo" || id == "dataforseo-ads" || id == "dataforseo-difficulty" ||
        id == "dataforseo-top-ten") {
        s.baseUrl = config.dataforseoUrl;
        s.login = c.dataforseoLogin;
        s.password = c.dataforseoPassword;
    } else if (id == "serpapi") {
        s.baseUrl = config.serpapiUrl;
        s.apiKey = c.serpapiKey;
        s.pricePerCallUsd = config.serpapiPriceUsd;
    } else if (id == "wikipedia") {
        s.baseUrl = config.wikipediaUrl;
    } else if (id == "google-ads") {
        s.baseUrl = config.googleAdsUrl;
        s.tokenUrl = config.googleTokenUrl;
        s.refreshToken = c.googleRefreshToken;
        s.clientId = config.googleClientId;
        s.clientSecret = c.googleClientSecret;
        s.customerId = config.googleCustomerId;
        s.loginCustomerId = config.googleLoginCustomerId;
        s.apiVersion = config.googleAdsApiVersion;
    }
    return s;
}

} // namespace

std::vector<Source> BuildSourceList(const std::vector<std::string>& ids, bool demand,
                                    const MarketConfig& config, const Credentials& credentials,
                                    std::unique_ptr<HttpClient>& http) {
    std::vector<Source> list;
    for (const std::string& id : ids) {
        Source source;
        source.id = id;
        source.label = SourceLabel(id);
        // "files" and "synthetic" are answered without a provider, so they enter the list with
        // only an id and a label.
        if (id != "files" && id != "synthetic") {
            std::shared_ptr<Provider> provider =
                MakeProvider(id, demand ? ProviderKind::Demand : ProviderKind::Supply,
                             SettingsFor(id, config, credentials));
            if (!provider)
                continue; // the configuration check let only known ids through
            // A source with missing credentials still gets its channel; only its unusable text
            // tells why it cannot work.
            source.unusable = MissingCredentials(id, credentials, config);
            // The client is made once, on the first source that needs one. Every channel built in
            // this call uses that same client, and so does any later call that passes the same
            // pointer.
            if (!http)
                http = std::make_unique<HttpClient>();
            source.channel = MakeClientChannel(*http, std::move(provider),
                                               std::chrono::seconds(config.lookupTimeoutSeconds));
        }
        list.push_back(std::move(source));
    }
    return list;
}

} // namespace market
