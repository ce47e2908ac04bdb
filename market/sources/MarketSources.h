#pragma once

#include "Market.h"
#include "cache/MarketCache.h"
#include "config/MarketConfig.h"
#include "sources/LookupChannel.h"
#include "sources/SpendingCaps.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace market {

// One entry of a source list: the user's files, the synthetic market, or a live provider.
struct Source {
    std::string id;
    std::string label;
    std::unique_ptr<LookupChannel> channel; // live providers only
    std::string unusable;                   // why a live provider cannot be asked (no key)
};

// What the status shows of one live provider.
struct ProviderStatus {
    std::string id;
    std::string label;
    ProviderUsage today;
    std::string lastError;
};

// The latest run: from its suggestion page on.
struct RunStatus {
    std::string seed;
    std::string capReached; // "", "run", "day" or "month"
    long long termsWithoutCount = 0;
    std::vector<std::pair<std::string, std::string>> failing; // provider id, reason
};

// The answers of one configuration: Demand and Supply each from an ordered list of sources,
// the first that answers winning. A configured source without an answer leaves a term without a
// count; the synthetic market answers only when it is listed (or nothing is configured at all).
//
// Answers come through callbacks, at once when the files, the synthetic market or the cache
// hold them, else once a provider answered. When a suggestion page is answered, the page counts
// of all its terms are looked up at once, in batches where the provider takes them: the
// program's search requests that follow find them ready or in flight and wait for them. No
// term is looked up twice; paid calls stay within the spending caps.
class MarketSources : public std::enable_shared_from_this<MarketSources> {
public:
    using SuggestionsReady = std::function<void(std::vector<Suggestion>)>;
    using PagesReady = std::function<void(std::optional<long long>)>;
    using Clock = std::chrono::steady_clock;

    // Legacy: no [sources] given: the market answers everything, as the service always did.
    // Caps and LookupsInFlight belong to the service and outlive this configuration: lookups
    // still in flight after a reload settle there and keep the service from ending idle.
    // Extras are the extra sources the configuration turned on (the keyword difficulty).
    MarketSources(MarketConfig config, std::shared_ptr<const Market> market, bool legacy,
                  std::vector<Source> demand, std::vector<Source> supply,
                  std::shared_ptr<MarketCache> cache, std::shared_ptr<SpendingCaps> caps,
                  std::shared_ptr<std::atomic<long>> lookupsInFlight,
                  std::vector<Source> extras = {});

    void suggestions(const std::string& seed, const MarketLocale& locale, SuggestionsReady ready);
    void pages(const std::string& phrase, PagesReady ready);

    // Forgets the answers held in memory (the cache was cleared); lookups in flight go on.
    void forgetAnswers();

    // Every answer still owed is given now, empty; later ones come at once the same way.
    void abandonPending();

    bool synthetic() const;
    const std::vector<Source>& demand() const { return demand_; }
    const std::vector<Source>& supply() const { return supply_; }
    const std::vector<Source>& extras() const { return extras_; }
    std::vector<ProviderStatus> providerStatus();
    RunStatus lastRun();
    SpendingCaps& caps() { return *caps_; }
    const MarketConfig& config() const { return config_; }
    MarketCache* cache() const { return cache_.get(); }
    const Market& market() const { return *market_; }

private:
    struct SupplyEntry {
        bool done = false;
        bool served = false; // given to a request once: later requests are cache hits
        std::optional<long long> pages;
        std::string source; // the live provider that gave Pages, if one did
        Clock::time_point doneAt;
        std::vector<PagesReady> waiters;
    };
    using Terms = std::vector<std::string>;

    // Supply: Terms asked from source Index on.
    void resolveSupply(Terms terms, std::size_t index);
    void askSupplyProvider(const Terms& terms, std::size_t index);
    void readSupply(const Terms& batch, std::size_t index, const SpendingCaps::Reservation& paid,
                    double estimate, const ProviderReading& reading);
    void finish(const std::string& term, std::optional<long long> pages,
                const std::string& source = {});
    void prefetch(const std::vector<Suggestion>& rows, const std::string& seed);
    // The extra sources' ratings of Terms not yet kept, in calls within the caps; kept in the
    // cache for the signals, never waited for.
    void lookUpExtras(const Terms& terms);
    void keepExtra(std::size_t index, const SpendingCaps::Reservation& paid, double estimate,
                   const ProviderReading& reading);

    // Demand: Seed asked from source Index on.
    void resolveDemand(const std::string& seed, std::size_t index);
    void readDemand(const std::string& seed, std::size_t index,
                    const SpendingCaps::Reservation& paid, double estimate,
                    const ProviderReading& reading);
    void deliver(const std::string& seed, std::vector<Suggestion> rows);

    // Reserves a paid call's estimate (Paid); false when a cap or the ledger stops it.
    bool startCall(const Source& source, std::size_t terms, double& estimate,
                   SpendingCaps::Reservation& paid);
    void refuseCall(const Source& source, const SpendingCaps::Reservation& refused);
    void endCall(const Source& source, const SpendingCaps::Reservation& paid, double estimate,
                 const ProviderReading& reading);
    // Failure is the short text the status lists for the run; Detail goes to the log and the
    // provider's last error.
    void noteFailure(const Source& source, const std::string& failure, const std::string& detail);
    CacheKey keyFor(const Source& source, CacheKind kind, const std::string& term) const;
    std::vector<Suggestion> SuggestionsFrom(const ProviderReading& reading) const;
    // The signals the answer held for the terms of Rows, to keep beside them.
    SignalRows demandSignalRows(const Source& source, const ProviderReading& reading,
                                const std::vector<Suggestion>& rows) const;

    const MarketConfig config_;
    const std::shared_ptr<const Market> market_;
    const bool legacy_;
    std::vector<Source> demand_;
    std::vector<Source> supply_;
    std::vector<Source> extras_;
    std::shared_ptr<MarketCache> cache_;
    const std::shared_ptr<SpendingCaps> caps_;
    const std::shared_ptr<std::atomic<long>> lookupsInFlight_;

    std::mutex mutex_;
    MarketLocale locale_;
    bool abandoned_ = false;
    std::unordered_map<std::string, SupplyEntry> book_;                    // ListKey -> entry
    std::unordered_map<std::string, std::vector<SuggestionsReady>> seeds_; // in flight
    std::unordered_map<std::string, std::string> lastErrors_;              // provider id -> reason
    RunStatus run_;
};

// Where the cache keeps what an extra source says.
CacheKind ExtraKind(const std::string& id);

// The label users read for a source id ("serpapi" -> "SerpApi").
std::string SourceLabel(const std::string& id);

} // namespace market
