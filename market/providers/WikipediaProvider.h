#pragma once

#include "providers/DescribedProvider.h"

namespace market {

// Supply from Wikipedia's search (MediaWiki's list=search): how many encyclopedia articles hold
// the quoted phrase (query.searchinfo.totalhits). Free and keyless; Wikimedia asks for a
// User-Agent naming the program and a contact, and for one request at a time. It counts
// articles, not web pages, and its label says so.
class WikipediaProvider final : public DescribedProvider {
public:
    explicit WikipediaProvider(ProviderSettings settings);

    OutgoingRequest buildRequest(const std::vector<std::string>& terms,
                                 const MarketLocale& locale) const override;
    ProviderReading readAnswer(const IncomingAnswer& answer,
                               const std::vector<std::string>& terms) const override;
    OutgoingRequest checkRequest(const MarketLocale& locale) const override;
    ProviderReading readCheckAnswer(const IncomingAnswer& answer) const override;
    std::optional<ProviderReading> refusedSettings() const override;

private:
    OutgoingRequest searchRequest(const std::string& term) const;
};

} // namespace market
