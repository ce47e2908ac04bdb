#pragma once

#include "cache/SpendingLedger.h"

#include <memory>
#include <mutex>
#include <string>

namespace market {

// The spending caps of a run, a day and a month (USD; 0 = none), one set for the whole service:
// they outlive a configuration, so a reload changes the limits but keeps what is reserved and
// spent, and calls of the configuration before a reload still settle here. A paid call reserves
// its estimated cost first and is made only when that fits under every cap; its stated cost
// replaces the estimate once known. The day and month are held by the SpendingLedger, across
// every process that spends from it; the run is this process's own. Thread-safe.
class SpendingCaps {
public:
    struct Limits {
        double run = 0;
        double day = 0;
        double month = 0;
    };
    using Reservation = SpendingLedger::Reservation;

    explicit SpendingCaps(std::shared_ptr<SpendingLedger> ledger);

    // A new configuration's caps, applied to what is reserved and spent so far.
    void setLimits(Limits limits);
    Limits limits();

    // A suggestion page begins a run.
    void startRun();
    // made() when Estimate fits and is reserved; else the cap it would pass ("run", "day" or
    // "month"), or the ledger's problem when it cannot be written.
    Reservation reserve(const std::string& provider, double estimate);
    // A reserved call ended: Actual is what it cost (0 when it failed unbilled), Requests the
    // HTTP requests it sent.
    void settle(const Reservation& reservation, double estimate, double actual, long long requests);

    // The service is ending: calls it cuts off were sent and may be billed, so those that
    // sent a request stay reserved at their estimate rather than settle at nothing.
    void serviceEnding();

    SpentSoFar spent() { return ledger_->spent(); }
    SpendingLedger& ledger() { return *ledger_; }

private:
    const std::shared_ptr<SpendingLedger> ledger_;
    std::mutex mutex_;
    Limits limits_;
    double run_ = 0;         // settled in this run
    double runReserved_ = 0; // reserved and not yet settled
    bool ending_ = false;
};

} // namespace market
