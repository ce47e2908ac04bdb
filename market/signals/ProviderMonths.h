#pragma once

#include "signals/MonthlySearches.h"

#include <QJsonObject>
#include <QJsonValue>

// The monthly searches that keyword answers carry beside the average, read from each provider's
// shape. Entries without a figure are left out (no data is not 0); a missing or null list gives
// no months.
namespace market {

// A DataForSEO Labs item: keyword_info.monthly_searches, a list of {year, month, search_volume},
// newest first; the list or any entry may be null.
MonthlySearches ReadLabsMonthlySearches(const QJsonObject& item);

// A DataForSEO Google Ads item: monthly_searches, in the Labs shape.
MonthlySearches ReadDataForSeoAdsMonthlySearches(const QJsonObject& item);

// A Google Ads keyword idea: keywordIdeaMetrics.monthlySearchVolumes, a list of {month, year,
// monthlySearches} with the month as a name ("NOVEMBER") and the figures as int64 strings;
// monthlySearches is absent for a month without data.
MonthlySearches ReadGoogleAdsMonthlySearches(const QJsonObject& result);

} // namespace market
