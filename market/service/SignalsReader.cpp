/*
 * Builds the JSON signals of one term from what is already kept, in a fixed order of preference.
 * signalsOf looks up the cached demand and supply answers, falling back to a separately cached
 * first page when the supply answer lists no results, and turns them into signals; monthly
 * searches come from the user's files or synthetic months only when no demand answer is cached. It
 * then stamps each signal from a kept answer with its fetch time and age, names the demand and
 * supply sources, and picks difficulty from a cached rating, the kept answers' own rating, or an
 * unknown note. now_ is taken once at construction, so every term one reader serves is aged
 * against the same moment.
 */
#include "service/SignalsReader.h"

#include "signals/KeptSignals.h"
#include "signals/SyntheticMonths.h"
#include "signals/TermSignalsJson.h"
#include "sources/MarketSources.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace market {

namespace {

// The signals each kind of answer gives, as the JSON form names them.
constexpr const char* kDemandSignals[] = {"monthly_searches", "trend", "season", "intent"};
constexpr const char* kSupplySignals[] = {"top_ten", "people_also_ask"};

// The last month that is over: the newest month a provider can have counted.
YearMonth LastWholeMonth(long long now) {
    // Takes the current month in UTC and steps one back through MonthIndex, so in a year's first
    // month the result is the twelfth month of the year before.
    const std::time_t at = static_cast<std::time_t>(now);
    std::tm parts{};
    gmtime_r(&at, &parts);
    return MonthFromIndex(MonthIndex({parts.tm_year + 1900, parts.tm_mon + 1}) - 1);
}

// A storedAt later than now counts as age 0, never negative; partial days are cut off, so 86399
// seconds is 0 days and 172800 is 2.
long long AgeDays(long long storedAt, long long now) {
    return std::max(0LL, now - storedAt) / 86400;
}

// Marks the signals Names of Json that came from Kept with when they were fetched. The intent
// guessed from the term's words came from no answer and is left as it is.
template <std::size_t N>
void MarkAge(QJsonObject& json, const char* const (&names)[N],
             const std::optional<CachedSignals>& kept, long long now) {
    if (!kept)
        return;
    for (const char* name : names) {
        QJsonObject signal = json.value(name).toObject();
        // Skips guessed signals and those with no source, which includes a name absent from the
        // JSON, since value() then yields an empty object.
        if (signal.value("guessed").toBool() || signal.value("source").toString().isEmpty())
            continue;
        signal["fetched_at"] = static_cast<qint64>(kept->storedAt);
        signal["age_days"] = static_cast<qint64>(AgeDays(kept->storedAt, now));
        // Written back because signal is a copy of the member.
        json[name] = signal;
    }
}

std::optional<std::string> ValueOf(const std::optional<CachedSignals>& kept) {
    return kept ? std::optional(kept->value) : std::nullopt;
}

} // namespace

SignalsReader::SignalsReader(SignalsOrigin origin)
    : origin_(std::move(origin)), now_(static_cast<long long>(std::time(nullptr))) {
    // Without a list the shipped one is used, so signalsOf can always dereference weakSpots.
    if (!origin_.weakSpots)
        origin_.weakSpots = std::make_shared<const WeakSpotList>(WeakSpotList::Shipped());
}

QJsonObject SignalsReader::signalsOf(const std::string& term) const {
    std::optional<CachedSignals> demand;
    std::optional<CachedSignals> supply;
    // With no cache nothing is kept: demand and supply stay empty, and the files or synthetic
    // months are the only demand.
    if (origin_.cache) {
        demand =
            origin_.cache->findSignals(CacheKind::Demand, term, origin_.country, origin_.language);
        supply =
            origin_.cache->findSignals(CacheKind::Supply, term, origin_.country, origin_.language);
    }
    // The extra source's first page where the Supply answer listed none.
    const bool supplyListed = supply && supply->value.find("\"results\"") != std::string::npos;
    if (origin_.cache && !supplyListed)
        if (auto topTen = origin_.cache->findSignals(CacheKind::TopTen, term, origin_.country,
                                                     origin_.language))
            supply = std::move(topTen);
    KeptTermSignals kept =
        SignalsFromKept(term, ValueOf(demand), ValueOf(supply), *origin_.weakSpots);
    TermSignals& signalsOfTerm = kept.ofTerm;
    const MonthlySearches* fileMonths =
        origin_.market ? origin_.market->keywordMonths(term) : nullptr;
    // A cached demand answer always wins; the files' months come next and synthetic months only
    // when neither exists, each followed by derive() on the new months.
    if (!demand && fileMonths) {
        signalsOfTerm.monthlySearches = Known<MonthlySearches>::of(*fileMonths, kFilesSource);
        signalsOfTerm.derive();
    } else if (!demand && origin_.synthetic) {
        signalsOfTerm.monthlySearches = Known<MonthlySearches>::of(
            SyntheticMonthlySearches(term, LastWholeMonth(now_)), kSyntheticSource);
        signalsOfTerm.derive();
    }
    QJsonObject json = TermSignalsToJson(signalsOfTerm);
    // Ages are stamped on the JSON after conversion; with no demand answer, months from the files
    // or synthetic ones get no fetched_at.
    MarkAge(json, kDemandSignals, demand, now_);
    MarkAge(json, kSupplySignals, supply, now_);
    if (demand)
        json["demand_source"] = QString::fromStdString(demand->provider);
    else if (fileMonths)
        json["demand_source"] = "files";
    else if (origin_.synthetic)
        json["demand_source"] = "synthetic";
    if (supply)
        json["supply_source"] = QString::fromStdString(supply->provider);
    // The cache's separate Difficulty entry is looked up only when the kept answers rated none.
    const std::optional<CachedSignals> rated =
        kept.difficulty || !origin_.cache
            ? std::nullopt
            : origin_.cache->findSignals(CacheKind::Difficulty, term, origin_.country,
                                         origin_.language);
    // Clamped to 0..100, so a stored "140" shows 100, and atoi gives 0 for text that is not a
    // number; the age is taken from the rating's own storedAt.
    if (rated)
        json["difficulty"] =
            QJsonObject{{"source", QString::fromStdString(SourceLabel(rated->provider))},
                        {"value", std::clamp(std::atoi(rated->value.c_str()), 0, 100)},
                        {"fetched_at", static_cast<qint64>(rated->storedAt)},
                        {"age_days", static_cast<qint64>(AgeDays(rated->storedAt, now_))}};
    else if (kept.difficulty && demand)
        json["difficulty"] =
            QJsonObject{{"source", QString::fromStdString(kept.difficultySource)},
                        {"value", *kept.difficulty},
                        {"fetched_at", static_cast<qint64>(demand->storedAt)},
                        {"age_days", static_cast<qint64>(AgeDays(demand->storedAt, now_))}};
    else
        json["difficulty"] = QJsonObject{
            {"unknown", demand ? "the keyword source rates no difficulty" : kNotLookedUp}};
    return json;
}

} // namespace market
