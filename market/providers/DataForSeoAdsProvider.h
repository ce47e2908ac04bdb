#pragma once

#include "providers/DataForSeoProvider.h"

namespace market {

// Demand from DataForSEO's Google Ads "keywords for keywords": Google's own ideas for a seed with
// their monthly searches. Google takes about 12 requests a minute here, and one keyword it
// refuses fails the whole task, which the reading reports as refused terms.
class DataForSeoAdsProvider final : public DataForSeoProvider {
public:
    using DataForSeoProvider::DataForSeoProvider;

    std::string id() const override { return "dataforseo-ads"; }
    std::string label() const override { return "DataForSEO Google Ads"; }
    ProviderKind kind() const override { return ProviderKind::Demand; }
    Pacing pacing() const override;
    std::size_t maxTermsPerCall() const override { return 1; }
    double estimatedCostUsd(std::size_t terms) const override;

    OutgoingRequest buildRequest(const std::vector<std::string>& terms,
                                 const MarketLocale& locale) const override;
    ProviderReading readAnswer(const IncomingAnswer& answer,
                               const std::vector<std::string>& terms) const override;
};

} // namespace market
