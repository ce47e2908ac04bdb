/*
 * Asks DataForSEO Labs for a 0-100 difficulty for each term in one task, and reads back one figure
 * per term. buildRequest posts the shared keywords task. readAnswer lets answeredTask settle the
 * envelope and the task, then matches each returned item to the asked term through its ListKey.
 */
#include "providers/DataForSeoDifficultyProvider.h"

#include "TermCase.h"
#include "providers/ProviderAnswer.h"

#include <QJsonArray>

#include <unordered_map>

namespace market {

// Priced by the table's terms cost rather than DescribedProvider's default of one call per term.
double DataForSeoDifficultyProvider::estimatedCostUsd(std::size_t terms) const {
    return descriptor_.termsCostUsd(terms);
}

OutgoingRequest DataForSeoDifficultyProvider::buildRequest(const std::vector<std::string>& terms,
                                                           const MarketLocale& locale) const {
    std::string body = KeywordsTask(terms, locale);
    return postTasks("/v3/dataforseo_labs/google/bulk_keyword_difficulty/live", std::move(body));
}

ProviderReading
DataForSeoDifficultyProvider::readAnswer(const IncomingAnswer& answer,
                                         const std::vector<std::string>& terms) const {
    DataForSeoAnswer read;
    ProviderReading reading;
    const DataForSeoTask* task = answeredTask(answer, terms, read, reading);
    if (!task)
        return reading;
    // Labs writes the keywords back lower-cased: each is matched to the term asked.
    std::unordered_map<std::string, const std::string*> asked;
    // Keyed by ListKey so that an asked "Shoes" meets a returned "shoes". When two asked terms
    // share a key, emplace keeps the first, and only that one can get a figure.
    for (const std::string& term : terms)
        asked.emplace(ListKey(term), &term);
    for (const QJsonValue& page : task->result) {
        for (const QJsonValue& value : page.toObject().value("items").toArray()) {
            const QJsonObject item = value.toObject();
            const auto found = asked.find(ListKey(item.value("keyword").toString().toStdString()));
            if (found == asked.end())
                continue;
            std::optional<long long> difficulty = ReadCount(item.value("keyword_difficulty"));
            if (difficulty && *difficulty > 100)
                difficulty.reset(); // outside the scale: no rating
            // The entry names the term as it was asked, not the keyword as Labs wrote it back.
            reading.counts.push_back({*found->second, difficulty});
            // Erased once read, so a keyword the answer repeats yields a single entry. A term Labs
            // never returns gets no entry at all.
            asked.erase(found);
        }
    }
    return reading;
}

} // namespace market
