#pragma once

#include "cache/SqliteFile.h"

#include <chrono>
#include <mutex>
#include <string>

struct sqlite3;

namespace market {

// A day's use of one provider, from the ledger.
struct ProviderUsage {
    long long requests = 0;  // HTTP requests sent, retries included
    long long lookups = 0;   // lookups asked of it (each one or more requests)
    long long cacheHits = 0; // answers that needed no call
    double spentUsd = 0;     // settled costs, and calls still in flight at their estimate
};

// What the ledger holds for today and this month: settled costs, and reservations not yet
// settled at their estimate (calls in flight here or in another process, or cut off by a crash).
struct SpentSoFar {
    double today = 0;
    double month = 0;
};

// The spending ledger: what every paid call cost, in an SQLite file of its own under the user's
// state folder, apart from the cache, since a cache may be deleted or set aside at any time and
// the money stays spent. Every process that spends for the user shares the file: a paid call is
// reserved at its estimate in one transaction that holds every other writer off (BEGIN
// IMMEDIATE), after reading what all of them spent and reserved, and settled at its cost once
// known. A reservation written before the call leaves counts as spent should the process die.
// When the file cannot be read or written, problem() says why and no reservation is made.
// Thread-safe: one connection behind a mutex.
class SpendingLedger {
public:
    static constexpr const char* kFileName = "spending-ledger.sqlite";

    // Why a call could not be made: a cap ("day" or "month"), or the ledger's problem().
    struct Reservation {
        long long id = 0; // 0: nothing reserved
        std::string cap;
        std::string problem;
        bool made() const { return id != 0; }
    };

    SpendingLedger() = default;
    SpendingLedger(const SpendingLedger&) = delete;
    SpendingLedger& operator=(const SpendingLedger&) = delete;

    // $XDG_STATE_HOME/corvendi, or ~/.local/state/corvendi.
    static std::string DefaultFolder();

    // Opens (or creates) Folder/spending-ledger.sqlite. The first time, the ledger that earlier
    // versions kept inside the cache file LegacyCache is carried over. False when it cannot be
    // used; problem() then says why.
    bool open(const std::string& folder, const std::string& legacyCache);
    bool isOpen();
    std::string filePath();
    // "" while the ledger reads and writes; else "spending ledger not writable: <reason>".
    std::string problem();

    // Reserves Estimate for a call to Provider when it fits under the day and month caps
    // (0 = none) with everything spent and reserved so far.
    Reservation reserve(const std::string& provider, double estimate, double dayCap,
                        double monthCap);
    // The reserved call ended: what it cost and how many HTTP requests it sent. Left unsettled
    // when the write fails, it keeps counting at its estimate.
    void settle(long long id, double costUsd, long long requests);
    // A free call, recorded for the day's figures only; a failure costs nothing.
    void recordFree(const std::string& provider, long long requests);
    void recordCacheHits(const std::string& provider, long long hits);

    ProviderUsage usageToday(const std::string& provider);
    SpentSoFar spent();

private:
    bool openFolder();
    bool openFile(std::string& reason);
    void carryOver(const std::string& legacyCache);
    void fail(const std::string& reason);
    SpentSoFar sums();

    std::mutex mutex_;
    SqliteDatabase db_;
    std::string folder_;
    std::string path_;
    std::string legacyCache_;
    std::string problem_;
    std::chrono::steady_clock::time_point nextOpen_{};
};

} // namespace market
