#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace market {

// The spending caps of a run, a day and a month (USD; 0 = none). A paid call reserves its
// estimated cost first and is made only when that fits under every cap; its stated cost
// replaces the estimate once known. Reservations keep calls that run at once from passing a cap
// together. Thread-safe.
class SpendingCaps {
public:
    struct Spent {
        double today = 0;
        double month = 0;
    };
    // Reads what the ledger holds for today and this month, at start and when the day changes.
    using LedgerReader = std::function<Spent()>;

    SpendingCaps(double runCap, double dayCap, double monthCap, LedgerReader ledger);

    // A suggestion page begins a run.
    void startRun();
    // Empty when Estimate fits (and is then reserved); else the cap it would pass: "run", "day"
    // or "month".
    std::string reserve(double estimate);
    // A reserved call ended; Actual is what it cost (0 when it failed unbilled).
    void settle(double estimate, double actual);

    double runCap() const { return runCap_; }
    double dayCap() const { return dayCap_; }
    double monthCap() const { return monthCap_; }
    Spent spent();

private:
    void followDay();

    const double runCap_;
    const double dayCap_;
    const double monthCap_;
    LedgerReader ledger_;
    std::mutex mutex_;
    std::string day_;
    Spent spent_;
    double run_ = 0;
    double reserved_ = 0;
};

} // namespace market
