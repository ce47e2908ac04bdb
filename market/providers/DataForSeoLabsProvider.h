#pragma once

#include "providers/DataForSeoProvider.h"

namespace market {

// Demand from DataForSEO Labs' keyword suggestions: up to 1,000 search terms holding the seed,
// each with Google's average monthly searches, in one live call. A null figure is "no data".
class DataForSeoLabsProvider final : public DataForSeoProvider {
public:
    explicit DataForSeoLabsProvider(ProviderSettings settings)
        : DataForSeoProvider("dataforseo", ProviderKind::Demand, std::move(settings)) {}

    OutgoingRequest buildRequest(const std::vector<std::string>& terms,
                                 const MarketLocale& locale) const override;
    ProviderReading readAnswer(const IncomingAnswer& answer,
                               const std::vector<std::string>& terms) const override;
};

} // namespace market
