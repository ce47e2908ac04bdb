#include "signals/ProviderMonths.h"

#include "providers/ProviderAnswer.h"
#include "signals/JsonNumbers.h"
#include "signals/MonthNames.h"

#include <QJsonArray>

namespace market {

namespace {

// A year or month the provider wrote as a number or a string; 0 (an impossible month, so the
// entry is dropped) when it is neither.
int ReadSmallNumber(const QJsonValue& value) {
    return ReadSmallCount(value).value_or(0);
}

// A month name as Google Ads writes it ("NOVEMBER"); 0, an impossible month, for
// "UNSPECIFIED", "UNKNOWN" or anything else.
int GoogleAdsMonth(const QJsonValue& value) {
    return MonthFromEnglishName(value.toString());
}

// Entries of one provider's list; Read turns an entry into a month and its searches, or into
// nullopt searches when the entry has no figure.
template <typename ReadEntry>
MonthlySearches ReadMonthList(const QJsonValue& list, ReadEntry readEntry) {
    std::vector<MonthCount> entries;
    for (const QJsonValue& value : list.toArray()) {
        if (!value.isObject())
            continue; // a null entry: a month without data
        const QJsonObject entry = value.toObject();
        const auto [month, searches] = readEntry(entry);
        if (searches)
            entries.push_back({month, *searches});
    }
    return MonthlySearches::FromEntries(std::move(entries));
}

MonthlySearches ReadDataForSeoMonthList(const QJsonValue& list) {
    return ReadMonthList(list, [](const QJsonObject& entry) {
        return std::pair{
            YearMonth{ReadSmallNumber(entry.value("year")), ReadSmallNumber(entry.value("month"))},
            ReadCount(entry.value("search_volume"))};
    });
}

} // namespace

MonthlySearches ReadLabsMonthlySearches(const QJsonObject& item) {
    return ReadDataForSeoMonthList(item.value("keyword_info").toObject().value("monthly_searches"));
}

MonthlySearches ReadDataForSeoAdsMonthlySearches(const QJsonObject& item) {
    return ReadDataForSeoMonthList(item.value("monthly_searches"));
}

MonthlySearches ReadGoogleAdsMonthlySearches(const QJsonObject& result) {
    const QJsonValue list =
        result.value("keywordIdeaMetrics").toObject().value("monthlySearchVolumes");
    return ReadMonthList(list, [](const QJsonObject& entry) {
        return std::pair{
            YearMonth{ReadSmallNumber(entry.value("year")), GoogleAdsMonth(entry.value("month"))},
            ReadCount(entry.value("monthlySearches"))};
    });
}

} // namespace market
