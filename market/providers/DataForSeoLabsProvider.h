#pragma once

#include "providers/DataForSeoProvider.h"

namespace market {

// Demand from DataForSEO Labs' keyword suggestions: up to 1,000 search terms holding the seed,
// each with Google's average monthly searches, in one live call. A null figure is "no data".
class DataForSeoLabsProvider final : public DataForSeoProvider {
public:
    using DataForSeoProvider::DataForSeoProvider;

    std::string id() const override { return "dataforseo"; }
    std::string label() const override { return "DataForSEO"; }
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
