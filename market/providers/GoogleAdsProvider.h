#pragma once

#include "providers/DescribedProvider.h"

#include <chrono>

namespace market {

// Demand from the Google Ads API's keyword planning (KeywordPlanIdeaService.GenerateKeywordIdeas)
// in the user's own account: ideas for a seed with their average monthly searches, which Google
// sends as 64-bit integers in JSON strings. Each call carries a short-lived access token that
// the refresh token kept from the user's sign-in buys at the OAuth token endpoint; keyword
// planning takes about one request a second.
class GoogleAdsProvider final : public DescribedProvider {
public:
    explicit GoogleAdsProvider(ProviderSettings settings);

    OutgoingRequest buildRequest(const std::vector<std::string>& terms,
                                 const MarketLocale& locale) const override;
    ProviderReading readAnswer(const IncomingAnswer& answer,
                               const std::vector<std::string>& terms) const override;
    OutgoingRequest checkRequest(const MarketLocale& locale) const override;
    ProviderReading readCheckAnswer(const IncomingAnswer& answer) const override;

    // True while there is no access token or it is about to expire.
    bool needsAccessToken() const override;
    OutgoingRequest tokenRequest() const override;
    ProviderReading readTokenAnswer(const IncomingAnswer& answer) override;
    std::optional<ProviderReading> refusedSettings() const override;

private:
    std::string apiUrl(std::string_view path) const;
    std::vector<std::string> authHeaders() const;
    std::optional<ProviderReading> readError(const IncomingAnswer& answer,
                                             const std::vector<std::string>& terms) const;
    std::vector<std::string> secrets() const;
    // The reason of a call to an API version Google no longer serves.
    ProviderReading versionNotServed() const;

    // Mutable so that reading a 401 can drop a token Google no longer takes: the next call
    // then signs in afresh.
    mutable std::string accessToken_;
    mutable std::chrono::steady_clock::time_point accessTokenExpires_{};
};

} // namespace market
