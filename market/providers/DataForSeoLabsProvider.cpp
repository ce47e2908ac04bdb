/*
 * Asks DataForSEO Labs for keyword suggestions around one seed. It reads each suggestion's text,
 * monthly searches, per-month figures, intent and difficulty. buildRequest sends only the first
 * term, limited to the descriptor's item count. readAnswer takes the single task through
 * answeredTask and turns every item that carries a keyword into a suggestion.
 */
#include "providers/DataForSeoLabsProvider.h"

#include "providers/ProviderAnswer.h"
#include "signals/ProviderMonths.h"

namespace market {

namespace {

// keyword_properties.keyword_difficulty: 0-100, or null where Labs has not rated the term.
std::optional<int> ReadLabsDifficulty(const QJsonObject& item) {
    const std::optional<long long> value =
        ReadCount(item.value("keyword_properties").toObject().value("keyword_difficulty"));
    // A value over 100 is off the scale and reads as unrated: 130 gives nullopt, while 0 and 100
    // pass through as they are.
    if (!value || *value > 100)
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

OutgoingRequest DataForSeoLabsProvider::buildRequest(const std::vector<std::string>& terms,
                                                     const MarketLocale& locale) const {
    // Only the first term is the seed, and any others are ignored. An empty list sends an empty
    // keyword rather than failing here.
    const std::string seed = terms.empty() ? std::string() : terms.front();
    // The limit comes from the descriptor's items count, so the provider table decides how many
    // suggestions one call may bring back.
    std::string body = "[{\"keyword\":" + JsonString(seed) +
                       ",\"location_code\":" + std::to_string(locale.locationCode) +
                       ",\"language_code\":" + JsonString(locale.language) +
                       ",\"limit\":" + std::to_string(descriptor_.items) +
                       ",\"include_serp_info\":true}]";
    return postTasks("/v3/dataforseo_labs/google/keyword_suggestions/live", std::move(body));
}

ProviderReading DataForSeoLabsProvider::readAnswer(const IncomingAnswer& answer,
                                                   const std::vector<std::string>& terms) const {
    DataForSeoAnswer read;
    ProviderReading reading;
    const DataForSeoTask* task = answeredTask(answer, terms, read, reading);
    if (!task)
        return reading;
    // A seed without suggestions has a null or empty result: no suggestions, not a failure.
    for (const QJsonValue& page : task->result) {
        for (const QJsonValue& value : page.toObject().value("items").toArray()) {
            const QJsonObject item = value.toObject();
            const QJsonValue keyword = item.value("keyword");
            // Items without a non-empty string keyword are skipped. The figures of a kept
            // suggestion are read independently of one another, so each may be absent on its own.
            if (!keyword.isString() || keyword.toString().isEmpty())
                continue;
            // The search volume is read from keyword_info, while intent, difficulty and the
            // monthly figures come from their own readers.
            reading.suggestions.push_back(
                {keyword.toString().toStdString(),
                 ReadCount(item.value("keyword_info").toObject().value("search_volume")),
                 ReadLabsMonthlySearches(item), ReadLabsIntent(item), ReadLabsDifficulty(item)});
        }
    }
    return reading;
}

} // namespace market
