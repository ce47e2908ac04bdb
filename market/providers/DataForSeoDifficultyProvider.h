#pragma once

#include "providers/DataForSeoProvider.h"

namespace market {

// An extra source, off unless the configuration turns it on: DataForSEO Labs' bulk keyword
// difficulty, how hard it is to reach Google's first page for each term (0-100), up to 1,000
// terms a call. It reads as a figure a term, like a page count: a term Labs has not rated has
// none.
class DataForSeoDifficultyProvider final : public DataForSeoProvider {
public:
    explicit DataForSeoDifficultyProvider(ProviderSettings settings)
        : DataForSeoProvider("dataforseo-difficulty", ProviderKind::Supply, std::move(settings)) {}

    // One call for up to 1,000 terms: a task and each term.
    double estimatedCostUsd(std::size_t terms) const override;
    OutgoingRequest buildRequest(const std::vector<std::string>& terms,
                                 const MarketLocale& locale) const override;
    ProviderReading readAnswer(const IncomingAnswer& answer,
                               const std::vector<std::string>& terms) const override;
};

} // namespace market
