#pragma once

#include "cache/SqliteFile.h"

#include "Market.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace market {

// Which question an answer was for. The extra sources' answers are kept as long as those they
// stand beside: Difficulty (a rating of the term) as Demand figures, TopTen (a first page
// asked where the Supply source lists none) as Supply figures.
enum class CacheKind { Demand, Supply, Difficulty, TopTen };

// One key: the same question to the same provider about the same market.
struct CacheKey {
    std::string provider;
    CacheKind kind = CacheKind::Supply;
    std::string term; // normalised: see NormalisedTerm
    std::string country;
    std::string language;
};

// A Supply answer kept: pages, or "no data" (the provider had no figure).
struct CachedCount {
    std::optional<long long> pages;
};

// The signals an answer held for one term (a TermSignals JSON text), with who gave them and
// when: the same moment as the figure they came with, so they expire together.
struct CachedSignals {
    std::string provider;
    long long storedAt = 0; // seconds since the epoch
    std::string value;
};

// Signals to keep beside figures: one row a term.
using SignalRows = std::vector<std::pair<CacheKey, std::string>>;

// Every provider answer kept in one SQLite file in the cache folder, so a repeated run asks no
// provider again. What the calls cost is not kept here but in the SpendingLedger, since a cache
// may go at any time. WAL and one transaction per write keep it whole when the process is
// killed. A damaged file is set aside (renamed to a name no file has, never deleted) with a
// message and a new one begun.
// Thread-safe: one connection behind a mutex.
class MarketCache {
public:
    using Clock = std::chrono::system_clock;

    MarketCache() = default;
    MarketCache(const MarketCache&) = delete;
    MarketCache& operator=(const MarketCache&) = delete;

    // Opens (or creates) Folder/market-cache.sqlite. Message tells of a file set aside; false
    // with Error when no cache could be opened at all (the service then runs without one).
    bool open(const std::string& folder, std::string& message, std::string& error);
    bool isOpen() const { return db_ != nullptr; }
    const std::string& filePath() const { return path_; }

    void setLifetimes(int demandDays, int supplyDays);

    std::optional<CachedCount> findCount(const CacheKey& key);
    // Signals are written in the same transaction as the figures, with the same time.
    void storeCounts(const std::vector<std::pair<CacheKey, CachedCount>>& counts,
                     const SignalRows& signalRows = {});
    std::optional<std::vector<Suggestion>> findSuggestions(const CacheKey& key);
    void storeSuggestions(const CacheKey& key, const std::vector<Suggestion>& rows,
                          const SignalRows& signalRows = {});

    // The newest signals of Kind any provider gave for Term in a market, unless they expired
    // (with the figure they came with). Entries kept before signals were kept have none.
    // Signals that came with no figure: an extra source's.
    void storeSignals(const SignalRows& signalRows);
    std::optional<CachedSignals> findSignals(CacheKind kind, std::string_view term,
                                             const std::string& country,
                                             const std::string& language);

    // Forgets every kept answer.
    bool clearAnswers(std::string& error);

    static std::string NormalisedTerm(std::string_view term);
    // Where open(Folder) keeps the cache.
    static std::string FilePathIn(const std::string& folder);

private:
    bool openFile(std::string& error);
    std::optional<std::string> findValue(const CacheKey& key);
    void storeValues(const std::vector<std::pair<CacheKey, std::string>>& rows,
                     const SignalRows& signalRows);
    long long oldestKept(CacheKind kind) const;

    std::mutex mutex_;
    SqliteDatabase db_;
    std::string path_;
    int demandDays_ = 30;
    int supplyDays_ = 14;
};

} // namespace market
