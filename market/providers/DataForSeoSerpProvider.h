#pragma once

#include "providers/DataForSeoProvider.h"

namespace market {

// Supply from DataForSEO's SERP API: Google's "about N results" for the quoted phrase
// (se_results_count), asked live so that a research run gets its figures in seconds. The live
// endpoint takes one task a call; the answer reader reads any number of tasks, one per term.
class DataForSeoSerpProvider final : public DataForSeoProvider {
public:
    // Id "dataforseo-top-ten" is the same search as an extra source, asked for its first page
    // where the Supply source gives none.
    explicit DataForSeoSerpProvider(ProviderSettings settings, std::string_view id = "dataforseo")
        : DataForSeoProvider(id, ProviderKind::Supply, std::move(settings)) {}

    OutgoingRequest buildRequest(const std::vector<std::string>& terms,
                                 const MarketLocale& locale) const override;
    ProviderReading readAnswer(const IncomingAnswer& answer,
                               const std::vector<std::string>& terms) const override;
};

} // namespace market
