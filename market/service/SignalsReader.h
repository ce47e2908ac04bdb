#pragma once

#include "cache/MarketCache.h"
#include "signals/WeakSpotList.h"

#include <QJsonObject>

#include <memory>
#include <string>

namespace market {

// Where the signals of a market's terms are read from: the cache alone (never a provider), the
// months of the user's planner exports, and the demo market's synthetic months when it is among
// the sources, in that order.
struct SignalsOrigin {
    MarketCache* cache = nullptr;   // none when no live provider is configured
    const Market* market = nullptr; // the user's files
    std::string country;
    std::string language;
    bool synthetic = false;
    std::shared_ptr<const WeakSpotList> weakSpots;
};

// Reads the signals of one term at a time, as the owner's signals path serves them: the JSON
// form of the signals (TermSignalsJson) with, beside it, "difficulty", "demand_source",
// "supply_source" and, in each signal a kept answer gave, "fetched_at" (seconds since the
// epoch) and "age_days".
class SignalsReader {
public:
    explicit SignalsReader(SignalsOrigin origin);

    QJsonObject signalsOf(const std::string& term) const;

    // The source the demo market's months are labelled with.
    static constexpr const char* kSyntheticSource = "Demo market (synthetic)";
    // And the user's files' months.
    static constexpr const char* kFilesSource = "Your keyword files";

private:
    SignalsOrigin origin_;
    long long now_;
};

} // namespace market
