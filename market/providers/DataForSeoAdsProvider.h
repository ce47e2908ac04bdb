#pragma once

#include "providers/DataForSeoProvider.h"

namespace market {

// Demand from DataForSEO's Google Ads "keywords for keywords": Google's own ideas for a seed with
// their monthly searches. Google takes about 12 requests a minute here, and one keyword it
// refuses fails the whole task, which the reading reports as refused terms.
class DataForSeoAdsProvider final : public DataForSeoProvider {
public:
    explicit DataForSeoAdsProvider(ProviderSettings settings)
        : DataForSeoProvider("dataforseo-ads", ProviderKind::Demand, std::move(settings)) {}

    OutgoingRequest buildRequest(const std::vector<std::string>& terms,
                                 const MarketLocale& locale) const override;
    ProviderReading readAnswer(const IncomingAnswer& answer,
                               const std::vector<std::string>& terms) const override;
};

} // namespace market
