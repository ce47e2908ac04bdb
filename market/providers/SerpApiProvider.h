#pragma once

#include "providers/DescribedProvider.h"

namespace market {

// Supply from SerpApi: the "About N results" figure of Google for the quoted phrase
// (search_information.total_results), one term a call, the key as the api_key parameter as
// SerpApi documents it. SerpApi states no cost, so each answered call costs the configured
// price per search.
class SerpApiProvider final : public DescribedProvider {
public:
    explicit SerpApiProvider(ProviderSettings settings);

    double estimatedCostUsd(std::size_t terms) const override;

    OutgoingRequest buildRequest(const std::vector<std::string>& terms,
                                 const MarketLocale& locale) const override;
    ProviderReading readAnswer(const IncomingAnswer& answer,
                               const std::vector<std::string>& terms) const override;
    OutgoingRequest checkRequest(const MarketLocale& locale) const override;
    ProviderReading readCheckAnswer(const IncomingAnswer& answer) const override;
    std::optional<ProviderReading> refusedSettings() const override;

private:
    // An HTTP or SerpApi error as a reading, or nullopt when the body holds a search.
    std::optional<ProviderReading> readError(const IncomingAnswer& answer) const;
};

} // namespace market
