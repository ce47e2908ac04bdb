/*
 * Asks the provider's live Google Ads keywords-for-keywords endpoint for ideas around the given
 * terms and turns its answer into suggestions. readAnswer relies on answeredTask to match the
 * answer to the terms; when that helper yields no task, its reading is returned as it stands.
 */
#include "providers/DataForSeoAdsProvider.h"

#include "providers/ProviderAnswer.h"
#include "signals/ProviderMonths.h"

namespace market {

OutgoingRequest DataForSeoAdsProvider::buildRequest(const std::vector<std::string>& terms,
                                                    const MarketLocale& locale) const {
    std::string body = KeywordsTask(terms, locale);
    OutgoingRequest request =
        postTasks("/v3/keywords_data/google_ads/keywords_for_keywords/live", std::move(body));
    request.timeout = std::chrono::seconds(60); // Google's side takes its time
    return request;
}

ProviderReading DataForSeoAdsProvider::readAnswer(const IncomingAnswer& answer,
                                                  const std::vector<std::string>& terms) const {
    DataForSeoAnswer read;
    ProviderReading reading;
    const DataForSeoTask* task = answeredTask(answer, terms, read, reading);
    if (!task)
        return reading;
    for (const QJsonValue& value : task->result) {
        const QJsonObject item = value.toObject();
        const QJsonValue keyword = item.value("keyword");
        if (!keyword.isString() || keyword.toString().isEmpty())
            continue;
        // Items with a missing or empty keyword were skipped above. Each kept suggestion takes its
        // volume and monthly searches from the same item.
        reading.suggestions.push_back({keyword.toString().toStdString(),
                                       ReadCount(item.value("search_volume")),
                                       ReadDataForSeoAdsMonthlySearches(item)});
    }
    return reading;
}

} // namespace market
