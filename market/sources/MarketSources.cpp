/*
 * Answers a seed's suggestions (Demand) and a phrase's page count (Supply) by walking ordered
 * source lists: keyword files, the synthetic market, then cached or live providers, falling
 * through when one has no answer. Callbacks waiting on one seed gather in seeds_, and those on one
 * phrase in book_, which also remembers finished counts. Delivering suggestions prefetches counts
 * for the listed terms and asks the extra sources for signals to cache. Every provider call sits
 * between startCall and endCall, which reserve and settle spending caps. Replies arrive through
 * callbacks that hold shared_from_this.
 */
#include "sources/MarketSources.h"

#include "signals/KeptSignals.h"

#include "MarketText.h"
#include "ServiceLog.h"
#include "TermCase.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace market {

namespace {

// A term left without a count (a failure, a cap) is asked again after this long, not at once:
// the program's search request right after a failed prefetch must not repeat the failed call.
constexpr auto kRetryNoCountAfter = std::chrono::seconds(30);
// Past this many remembered terms the finished ones are forgotten (the cache still has them).
constexpr std::size_t kMaxRemembered = 200'000;

// Three decimals: 1.5 becomes "$1.500".
std::string Dollars(double usd) {
    char text[32];
    std::snprintf(text, sizeof text, "$%.3f", usd);
    return text;
}

} // namespace

// Any extra id other than the top-ten one, an unknown one included, is treated as a difficulty
// source.
CacheKind ExtraKind(const std::string& id) {
    return id == "dataforseo-top-ten" ? CacheKind::TopTen : CacheKind::Difficulty;
}

// An id without a label is shown as it is.
std::string SourceLabel(const std::string& id) {
    static const std::pair<const char*, const char*> labels[] = {
        {"files", "Your keyword files"},
        {"dataforseo", "DataForSEO"},
        {"dataforseo-ads", "DataForSEO (Google Ads)"},
        {"google-ads", "Google Ads"},
        {"serpapi", "SerpApi"},
        {"wikipedia", "Wikipedia articles"},
        {"dataforseo-difficulty", "DataForSEO Labs keyword difficulty"},
        {"dataforseo-top-ten", "DataForSEO SERP top ten"},
        {"synthetic", "Demo market (synthetic)"}};
    for (const auto& [known, label] : labels)
        if (id == known)
            return label;
    return id;
}

MarketSources::MarketSources(MarketConfig config, std::shared_ptr<const Market> market, bool legacy,
                             std::vector<Source> demand, std::vector<Source> supply,
                             std::shared_ptr<MarketCache> cache, std::shared_ptr<SpendingCaps> caps,
                             std::shared_ptr<std::atomic<long>> lookupsInFlight,
                             std::vector<Source> extras)
    : config_(std::move(config)), market_(std::move(market)), legacy_(legacy),
      demand_(std::move(demand)), supply_(std::move(supply)), extras_(std::move(extras)),
      cache_(std::move(cache)), caps_(std::move(caps)),
      lookupsInFlight_(std::move(lookupsInFlight)) {}

// In legacy mode the demo market is used when there is no keyword list and no keyword or supply
// files. Otherwise it is used when either source list names "synthetic".
bool MarketSources::synthetic() const {
    if (legacy_)
        return !market_->usesKeywordList() && config_.keywordFiles.empty() &&
               config_.supplyFiles.empty();
    const auto listed = [](const std::vector<Source>& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const Source& s) { return s.id == "synthetic"; });
    };
    return listed(demand_) || listed(supply_);
}

// Keys carry the locale of the latest suggestions call, so every lookup of one run shares its
// country and language.
CacheKey MarketSources::keyFor(const Source& source, CacheKind kind,
                               const std::string& term) const {
    return {source.id, kind, term, locale_.country, locale_.language};
}

// ---- Demand ----------------------------------------------------------------------------------

void MarketSources::suggestions(const std::string& seed, const MarketLocale& locale,
                                SuggestionsReady ready) {
    // Legacy mode answers at once from Market, without caps, cache or sharing.
    if (legacy_) {
        ready(market_->suggestions(seed));
        return;
    }
    // Each seed request starts a new spending run before anything is asked.
    caps_->startRun();
    {
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            ready({});
            return;
        }
        locale_ = locale;
        // run_ is reset for every seed, so lastRun reports the latest request only.
        run_ = RunStatus{};
        run_.seed = seed;
        auto& waiting = seeds_[seed];
        waiting.push_back(std::move(ready));
        // A request for a seed already in flight only adds its callback, and deliver answers them
        // all. Example: two requests for "guitar" make one lookup and two ready calls.
        if (waiting.size() > 1)
            return; // the same seed is being looked up already
    }
    // Called outside the lock, since the walk may reach deliver, which locks mutex_ itself.
    resolveDemand(seed, 0);
}

// Walks demand_ from index. Each source either delivers, is skipped, or sends an asynchronous
// lookup and returns. readDemand then resumes at index + 1 on a failure or an empty answer. When
// every source has been passed, waiters get an empty list.
void MarketSources::resolveDemand(const std::string& seed, std::size_t index) {
    for (; index < demand_.size(); ++index) {
        const Source& source = demand_[index];
        if (source.id == "files") {
            // Keyword files answer only when they list rows for the seed; otherwise the next
            // source is tried.
            if (market_->usesKeywordList()) {
                std::vector<Suggestion> rows = market_->suggestions(seed);
                if (!rows.empty())
                    return deliver(seed, std::move(rows));
            }
            continue;
        }
        // The synthetic market always answers, ending the walk.
        if (source.id == "synthetic")
            return deliver(seed, Market::SyntheticSuggestions(seed));
        if (!source.unusable.empty()) {
            // Noted on every pass so that the run's status names the source. noteFailure logs only
            // when this detail differs from the last one.
            noteFailure(source, FailureText(ProviderFailure::BadCredentials), source.unusable);
            continue;
        }
        if (cache_) {
            if (auto kept = cache_->findSuggestions(keyFor(source, CacheKind::Demand, seed))) {
                // A cache hit is counted against the source even when it holds no suggestions.
                caps_->ledger().recordCacheHits(source.id, 1);
                if (!kept->empty())
                    return deliver(seed, std::move(*kept));
                continue; // "no data" kept: the next source may know the seed
            }
        }
        double estimate = 0;
        SpendingCaps::Reservation paid;
        // Refused by a spending cap or a cost problem, which refuseCall has already noted, so the
        // next source is tried.
        if (!startCall(source, 1, estimate, paid))
            continue;
        // Held until the answer came, even past a reload: requests wait on it.
        std::shared_ptr<MarketSources> self = shared_from_this();
        source.channel->lookup({seed}, locale_,
                               [self, seed, index, paid, estimate](ProviderReading reading) {
                                   self->readDemand(seed, index, paid, estimate, reading);
                               });
        return;
    }
    deliver(seed, {});
}

// Terms are lower-cased and put in display form, and a repeat of that form is dropped, so the
// first spelling's figure wins. Negative figures become 0 and missing ones kNoSearches. The stable
// sort keeps the provider's order among equal figures, and a maxSuggestions of 0 sets no limit.
std::vector<Suggestion> MarketSources::SuggestionsFrom(const ProviderReading& reading) const {
    std::vector<Suggestion> rows;
    std::unordered_set<std::string> seen;
    for (const ProviderSuggestion& s : reading.suggestions) {
        std::string term = DisplayTerm(UnicodeLower(s.term));
        if (term.empty() || !seen.insert(term).second)
            continue;
        rows.push_back({std::move(term), s.searches ? std::max(*s.searches, 0LL) : kNoSearches});
    }
    // Most searched first; terms without a figure after every figure, never dropped.
    std::stable_sort(rows.begin(), rows.end(), [](const Suggestion& a, const Suggestion& b) {
        return a.searches > b.searches;
    });
    const std::size_t most = market_->maxSuggestions();
    if (most > 0 && rows.size() > most)
        rows.resize(most);
    return rows;
}

SignalRows MarketSources::demandSignalRows(const Source& source, const ProviderReading& reading,
                                           const std::vector<Suggestion>& rows) const {
    std::unordered_set<std::string> listed;
    for (const Suggestion& row : rows)
        listed.insert(row.term);
    SignalRows signalRows;
    for (const ProviderSuggestion& s : reading.suggestions) {
        // Kept for the terms the page lists, once each, under the term the page shows.
        std::string term = DisplayTerm(UnicodeLower(s.term));
        // erase also skips terms cut by maxSuggestions and later repeats of a term already kept.
        if (listed.erase(term) == 0)
            continue;
        signalRows.emplace_back(keyFor(source, CacheKind::Demand, term),
                                DemandSignalsText(s, source.label));
    }
    return signalRows;
}

void MarketSources::readDemand(const std::string& seed, std::size_t index,
                               const SpendingCaps::Reservation& paid, double estimate,
                               const ProviderReading& reading) {
    const Source& source = demand_[index];
    // Settled first, so the reservation and the in-flight count are released even when the call
    // failed.
    endCall(source, paid, estimate, reading);
    // A failed answer is not cached, so the seed is asked of this source again next time.
    if (reading.failure != ProviderFailure::None)
        return resolveDemand(seed, index + 1);
    std::vector<Suggestion> rows = SuggestionsFrom(reading);
    // An empty answer is cached too, and resolveDemand's cache branch then skips this source for
    // the seed.
    if (cache_)
        cache_->storeSuggestions(keyFor(source, CacheKind::Demand, seed), rows,
                                 demandSignalRows(source, reading, rows));
    if (rows.empty())
        return resolveDemand(seed, index + 1);
    deliver(seed, std::move(rows));
}

// Callbacks are taken out under the lock and called after it. The seed is erased, so a later
// request for it starts a new lookup. Prefetch then asks page counts for the delivered terms.
void MarketSources::deliver(const std::string& seed, std::vector<Suggestion> rows) {
    std::vector<SuggestionsReady> waiting;
    {
        std::lock_guard lock(mutex_);
        if (auto it = seeds_.find(seed); it != seeds_.end()) {
            waiting.swap(it->second);
            seeds_.erase(it);
        }
    }
    for (SuggestionsReady& ready : waiting)
        ready(rows);
    prefetch(rows, seed);
}

// ---- Supply ----------------------------------------------------------------------------------

void MarketSources::pages(const std::string& phrase, PagesReady ready) {
    if (legacy_) {
        ready(market_->pages(phrase));
        return;
    }
    // Phrases with the same ListKey share one entry in book_.
    const std::string key = ListKey(phrase);
    {
        std::unique_lock lock(mutex_);
        if (abandoned_) {
            lock.unlock();
            ready(std::nullopt);
            return;
        }
        auto it = book_.find(key);
        if (it != book_.end()) {
            SupplyEntry& entry = it->second;
            // A lookup is already pending for the term, so this request waits for its finish.
            if (!entry.done) {
                entry.waiters.push_back(std::move(ready));
                return;
            }
            // A count is reused while the entry lives, a missing count only for 30 seconds.
            // Example: if a prefetch fails at 0 s, a request at 2 s gets no count without a call,
            // and one at 40 s asks again.
            if (entry.pages || Clock::now() - entry.doneAt < kRetryNoCountAfter) {
                const std::optional<long long> pages = entry.pages;
                // The first request for a prefetched term is what the call was made for; any
                // later one is answered as the cache would answer it.
                const std::string hitOf = entry.served && pages ? entry.source : std::string();
                entry.served = true;
                lock.unlock();
                // When finish recorded no source, hitOf is empty and no hit is counted.
                if (!hitOf.empty())
                    caps_->ledger().recordCacheHits(hitOf, 1);
                ready(pages);
                return;
            }
        }
        SupplyEntry& entry = book_[key];
        // Replaces a stale no-count entry with a fresh pending one, so later requests wait on this
        // lookup.
        entry = SupplyEntry{};
        entry.waiters.push_back(std::move(ready));
    }
    // The phrase itself is looked up, and finish maps it back to this entry through ListKey.
    resolveSupply({phrase}, 0);
}

void MarketSources::prefetch(const std::vector<Suggestion>& rows, const std::string& seed) {
    const std::string seedKey = ListKey(seed);
    Terms terms;
    {
        std::lock_guard lock(mutex_);
        if (abandoned_)
            return;
        // Only finished entries are dropped, since pending ones still have lookups out. book_ can
        // therefore stay above the limit while many lookups are pending.
        if (book_.size() > kMaxRemembered)
            std::erase_if(book_, [](const auto& item) { return item.second.done; });
        const auto now = Clock::now();
        for (const Suggestion& row : rows) {
            const std::string key = ListKey(row.term);
            if (key == seedKey) // the program leaves the seed's own row out
                continue;
            auto it = book_.find(key);
            // Skips terms already pending, counted, or left without a count less than 30 seconds
            // ago, as pages does.
            if (it != book_.end() && (!it->second.done || it->second.pages ||
                                      now - it->second.doneAt < kRetryNoCountAfter))
                continue;
            // Entered as pending before any call, so a pages request arriving meanwhile waits
            // instead of starting a second lookup.
            book_[key] = SupplyEntry{};
            terms.push_back(row.term);
        }
    }
    if (terms.empty())
        return;
    // One line is logged, with the first paid Supply channel's estimate for all the terms.
    for (const Source& source : supply_)
        if (source.channel && source.channel->provider().paid()) {
            LogLine("looking up " + std::to_string(terms.size()) + " page counts for \"" + seed +
                    "\"; at most " +
                    Dollars(source.channel->provider().estimatedCostUsd(terms.size())) + " with " +
                    source.label + " for those not in the cache");
            break;
        }
    // Extras go first because resolveSupply then takes the terms by move.
    lookUpExtras(terms);
    resolveSupply(std::move(terms), 0);
}

// The Supply sources that give no first page with their counts.
bool ListsNoResults(const std::string& id) {
    return id == "files" || id == "wikipedia" || id == "synthetic";
}

void MarketSources::lookUpExtras(const Terms& terms) {
    if (!cache_)
        return; // what they say is kept for the signals alone: without a cache, never asked
    // The first Supply source not marked unusable is taken as the one that answers first. With
    // Supply sources files then dataforseo, files lists no results, so the top ten is asked. With
    // dataforseo first, it is not asked.
    const auto firstSupply = std::find_if(supply_.begin(), supply_.end(),
                                          [](const Source& s) { return s.unusable.empty(); });
    for (std::size_t index = 0; index < extras_.size(); ++index) {
        const Source& source = extras_[index];
        const CacheKind kind = ExtraKind(source.id);
        // Each usable extra with a channel is asked at most once per prefetch, with one lookup
        // call for all its missing terms.
        if (!source.channel || !source.unusable.empty())
            continue;
        // The first page only where the Supply source that answers first lists none.
        if (kind == CacheKind::TopTen &&
            (firstSupply == supply_.end() || !ListsNoResults(firstSupply->id)))
            continue;
        Terms missing;
        // Only terms whose signals are not yet cached are asked.
        for (const std::string& term : terms)
            if (!cache_->findSignals(kind, term, locale_.country, locale_.language))
                missing.push_back(term);
        double estimate = 0;
        SpendingCaps::Reservation paid;
        if (missing.empty() || !startCall(source, missing.size(), estimate, paid))
            continue;
        std::shared_ptr<MarketSources> self = shared_from_this();
        source.channel->lookup(missing, locale_,
                               [self, index, paid, estimate](ProviderReading reading) {
                                   self->keepExtra(index, paid, estimate, reading);
                               });
    }
}

// Reached only through lookUpExtras, which returns early without a cache, so cache_ is set here.
// Terms given no value are not stored and count as missing next time.
void MarketSources::keepExtra(std::size_t index, const SpendingCaps::Reservation& paid,
                              double estimate, const ProviderReading& reading) {
    const Source& source = extras_[index];
    endCall(source, paid, estimate, reading);
    const CacheKind kind = ExtraKind(source.id);
    SignalRows rows;
    for (const TermCount& count : reading.counts) {
        const CacheKey key{source.id, kind, count.term, locale_.country, locale_.language};
        // For difficulty, the figure kept is the reading's pages field.
        if (kind == CacheKind::TopTen && count.serp)
            rows.emplace_back(key, SupplySignalsText(count, source.label));
        else if (kind == CacheKind::Difficulty && count.pages)
            rows.emplace_back(key, std::to_string(*count.pages));
    }
    cache_->storeSignals(rows);
}

// Walks supply_ from index with the terms still lacking a count. Keyword files finish the terms
// they list and pass on the rest, and the synthetic market finishes all of them. For a provider,
// cached counts finish at once, cached no-data terms go to the next source, and the rest are
// asked, with readSupply resuming at index + 1. Terms left when the sources run out finish without
// a count.
void MarketSources::resolveSupply(Terms terms, std::size_t index) {
    for (; index < supply_.size() && !terms.empty(); ++index) {
        const Source& source = supply_[index];
        if (source.id == "files") {
            Terms rest;
            for (std::string& term : terms)
                if (auto pages = market_->listedPages(term))
                    finish(term, pages);
                else
                    rest.push_back(std::move(term));
            terms.swap(rest);
            continue;
        }
        if (source.id == "synthetic") {
            for (const std::string& term : terms)
                finish(term, market_->pages(term));
            return;
        }
        if (!source.unusable.empty()) {
            noteFailure(source, FailureText(ProviderFailure::BadCredentials), source.unusable);
            continue;
        }
        Terms ask;
        Terms noData;
        std::vector<std::pair<std::string, long long>> found;
        if (cache_) {
            for (std::string& term : terms) {
                auto kept = cache_->findCount(keyFor(source, CacheKind::Supply, term));
                if (!kept)
                    ask.push_back(std::move(term));
                else if (kept->pages)
                    found.emplace_back(std::move(term), *kept->pages);
                else
                    noData.push_back(std::move(term));
            }
            // Both kept counts and kept no-data answers count as hits.
            caps_->ledger().recordCacheHits(source.id,
                                            static_cast<long long>(found.size() + noData.size()));
        } else {
            ask.swap(terms);
        }
        for (const auto& [term, pages] : found)
            finish(term, pages, source.id);
        // The no-data terms and the asked ones follow separate paths from here, and return ends
        // this walk.
        if (!noData.empty())
            resolveSupply(std::move(noData), index + 1);
        if (!ask.empty())
            askSupplyProvider(ask, index);
        return;
    }
    for (const std::string& term : terms)
        finish(term, std::nullopt);
}

void MarketSources::askSupplyProvider(const Terms& terms, std::size_t index) {
    const Source& source = supply_[index];
    // Terms go out in batches of maxTermsPerCall, at least 1. For example, 25 terms at 10 a call
    // make batches of 10, 10 and 5, each reserved on its own.
    const std::size_t size = std::max<std::size_t>(1, source.channel->provider().maxTermsPerCall());
    std::shared_ptr<MarketSources> self = shared_from_this();
    for (std::size_t at = 0; at < terms.size(); at += size) {
        Terms batch(terms.begin() + static_cast<std::ptrdiff_t>(at),
                    terms.begin() + static_cast<std::ptrdiff_t>(std::min(terms.size(), at + size)));
        double estimate = 0;
        SpendingCaps::Reservation paid;
        if (!startCall(source, batch.size(), estimate, paid)) {
            // A refused batch moves to the next source at once, while the other batches are still
            // asked.
            resolveSupply(std::move(batch), index + 1);
            continue;
        }
        source.channel->lookup(batch, locale_,
                               [self, batch, index, paid, estimate](ProviderReading reading) {
                                   self->readSupply(batch, index, paid, estimate, reading);
                               });
    }
}

void MarketSources::readSupply(const Terms& batch, std::size_t index,
                               const SpendingCaps::Reservation& paid, double estimate,
                               const ProviderReading& reading) {
    const Source& source = supply_[index];
    // A lookup that failed part-way still holds the counts it got; the other terms go on.
    endCall(source, paid, estimate, reading);
    std::unordered_map<std::string, std::optional<long long>> counts;
    // Indexed by ListKey, so a count the provider returns in another spelling still finds its
    // term.
    for (const TermCount& count : reading.counts)
        counts[ListKey(count.term)] = count.pages;
    std::vector<std::pair<CacheKey, CachedCount>> keep;
    SignalRows signalRows;
    // Signals are kept for every count the provider returned, under the term as the provider gave
    // it.
    for (const TermCount& count : reading.counts)
        signalRows.emplace_back(keyFor(source, CacheKind::Supply, count.term),
                                SupplySignalsText(count, source.label));
    Terms next;
    for (const std::string& term : batch) {
        auto it = counts.find(ListKey(term));
        if (it == counts.end()) { // refused or left out: asked again another time, not kept
            next.push_back(term);
            continue;
        }
        keep.push_back({keyFor(source, CacheKind::Supply, term), CachedCount{it->second}});
        // A term answered without a count is kept as no data and still passed to the next source.
        if (!it->second)
            next.push_back(term);
    }
    // Kept before the counts are given, so whoever has a count finds its signals kept too.
    if (cache_)
        cache_->storeCounts(keep, signalRows);
    // Negative counts finish as 0, while the cache keeps the figure as received.
    for (const auto& [key, count] : keep)
        if (count.pages)
            finish(key.term, std::max(*count.pages, 0LL), source.id);
    // With nothing left, the walk ends without finishing any more terms.
    resolveSupply(std::move(next), index + 1);
}

void MarketSources::finish(const std::string& term, std::optional<long long> pages,
                           const std::string& source) {
    std::vector<PagesReady> waiting;
    {
        std::lock_guard lock(mutex_);
        // operator[] recreates an entry that forgetAnswers or abandonPending removed, and the
        // count is then remembered with no one waiting.
        SupplyEntry& entry = book_[ListKey(term)];
        entry.done = true;
        entry.pages = pages;
        entry.source = source;
        entry.doneAt = Clock::now();
        waiting.swap(entry.waiters);
        // served is set only when someone waited. After an unwatched prefetch, the first pages
        // request is therefore not counted as a cache hit.
        entry.served = !waiting.empty();
        // Each finish without a count adds one to the run's total.
        if (!pages)
            ++run_.termsWithoutCount;
    }
    for (PagesReady& ready : waiting)
        ready(pages);
}

// ---- Calls, costs, failures ------------------------------------------------------------------

bool MarketSources::startCall(const Source& source, std::size_t terms, double& estimate,
                              SpendingCaps::Reservation& paid) {
    const Provider& provider = source.channel->provider();
    // Free providers have no estimate and need no reservation.
    estimate = provider.paid() ? provider.estimatedCostUsd(terms) : 0;
    if (provider.paid()) {
        paid = caps_->reserve(source.id, estimate);
        if (!paid.made()) {
            refuseCall(source, paid);
            return false;
        }
    }
    // Raised only for a call that will go out; endCall lowers it again.
    ++*lookupsInFlight_;
    return true;
}

void MarketSources::refuseCall(const Source& source, const SpendingCaps::Reservation& refused) {
    // Fail closed: without a record of what it costs, no paid call goes out.
    if (!refused.problem.empty())
        return noteFailure(source, refused.problem, refused.problem);
    // Otherwise a cap refused the call. The first cap reached in a run is recorded and logged
    // once.
    const std::string& cap = refused.cap;
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = run_.capReached.empty();
        if (first)
            run_.capReached = cap;
    }
    if (first)
        LogLine("the " + cap + " spending cap is reached: no more paid calls to " + source.label +
                "; the remaining terms get no count");
}

void MarketSources::endCall(const Source& source, const SpendingCaps::Reservation& paid,
                            double estimate, const ProviderReading& reading) {
    // A negative reported cost is taken as 0.
    const double cost = std::max(reading.costUsd, 0.0);
    // Paid calls settle the reservation against the estimate and the reported cost, while free
    // calls only record their requests.
    if (paid.made())
        caps_->settle(paid, estimate, cost, reading.requestsSent);
    else
        caps_->ledger().recordFree(source.id, reading.requestsSent);
    --*lookupsInFlight_;
    if (reading.failure != ProviderFailure::None)
        noteFailure(source, FailureText(reading.failure),
                    reading.reason.empty() ? FailureText(reading.failure) : reading.reason);
}

void MarketSources::noteFailure(const Source& source, const std::string& failure,
                                const std::string& detail) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // lastErrors_ keeps each source's latest detail across runs, so a repeating failure is
        // logged once until its detail changes.
        std::string& last = lastErrors_[source.id];
        changed = last != detail;
        last = detail;
        // run_.failing names each source once per run, with its first failure.
        const bool listed = std::any_of(run_.failing.begin(), run_.failing.end(),
                                        [&](const auto& f) { return f.first == source.id; });
        if (!listed)
            run_.failing.emplace_back(source.id, failure);
    }
    // One line per provider and failure, not one per term.
    if (changed)
        LogLine(source.id + " failed: " + detail + "; its terms get no count from it");
}

// Pending entries stay, so their waiters are still answered.
void MarketSources::forgetAnswers() {
    std::lock_guard lock(mutex_);
    std::erase_if(book_, [](const auto& item) { return item.second.done; });
}

// Sets abandoned_, after which suggestions and pages answer empty at once. Every waiting callback
// is taken out under the lock and answered empty after it. Lookups already sent still reach
// finish, which then finds no waiters.
void MarketSources::abandonPending() {
    std::vector<PagesReady> pages;
    std::vector<SuggestionsReady> seeds;
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        for (auto& [key, entry] : book_)
            for (PagesReady& ready : entry.waiters)
                pages.push_back(std::move(ready));
        book_.clear();
        for (auto& [seed, waiting] : seeds_)
            for (SuggestionsReady& ready : waiting)
                seeds.push_back(std::move(ready));
        seeds_.clear();
    }
    for (PagesReady& ready : pages)
        ready(std::nullopt);
    for (SuggestionsReady& ready : seeds)
        ready({});
}

// Lists each Demand and Supply provider once, leaving out files, the synthetic market and the
// extras. The lock is held only while reading lastErrors_.
std::vector<ProviderStatus> MarketSources::providerStatus() {
    std::vector<ProviderStatus> out;
    std::unordered_set<std::string> seen;
    for (const std::vector<Source>* list : {&demand_, &supply_})
        for (const Source& source : *list) {
            if (source.id == "files" || source.id == "synthetic" || !seen.insert(source.id).second)
                continue;
            ProviderStatus status;
            status.id = source.id;
            status.label = source.label;
            status.today = caps_->ledger().usageToday(source.id);
            std::lock_guard lock(mutex_);
            if (auto it = lastErrors_.find(source.id); it != lastErrors_.end())
                status.lastError = it->second;
            out.push_back(std::move(status));
        }
    return out;
}

// Returned as a copy, so the caller reads it without the lock.
RunStatus MarketSources::lastRun() {
    std::lock_guard lock(mutex_);
    return run_;
}

} // namespace market
