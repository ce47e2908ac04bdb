/*
 * Tracks this process's run spending and leaves the day and month caps to the ledger. reserve
 * tests the run cap against settled plus reserved spending before asking the ledger, and settle
 * swaps a call's estimate for its actual cost.
 */
#include "sources/SpendingCaps.h"

namespace market {

SpendingCaps::SpendingCaps(std::shared_ptr<SpendingLedger> ledger) : ledger_(std::move(ledger)) {}

void SpendingCaps::setLimits(Limits limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
}

SpendingCaps::Limits SpendingCaps::limits() {
    std::lock_guard lock(mutex_);
    return limits_;
}

void SpendingCaps::startRun() {
    std::lock_guard lock(mutex_);
    run_ = 0;
}

SpendingCaps::Reservation SpendingCaps::reserve(const std::string& provider, double estimate) {
    // Held across the ledger's transaction, so the run's sum and the ledger's agree.
    std::lock_guard lock(mutex_);
    // A small margin keeps sums of exact cents from tripping a cap they only reach.
    if (limits_.run > 0 && run_ + runReserved_ + estimate > limits_.run + 1e-9) {
        Reservation refused;
        refused.cap = "run";
        return refused;
    }
    Reservation reservation = ledger_->reserve(provider, estimate, limits_.day, limits_.month);
    // Only a reservation the ledger made is added to the run's reserved sum, so a refused one
    // leaves the sum as it was.
    if (reservation.made())
        runReserved_ += estimate;
    return reservation;
}

void SpendingCaps::settle(const Reservation& reservation, double estimate, double actual,
                          long long requests) {
    if (!reservation.made())
        return;
    bool cutOff = false;
    {
        std::lock_guard lock(mutex_);
        // Clamped at zero so the reserved sum never goes negative, even when a larger estimate is
        // settled than is still held.
        runReserved_ = runReserved_ > estimate ? runReserved_ - estimate : 0;
        run_ += actual;
        // Once the service is ending, a call that sent requests but reports no cost skips the
        // ledger's settle and stays reserved there at its estimate. The run's own sums still drop
        // it.
        cutOff = ending_ && requests > 0 && actual <= 0;
    }
    if (!cutOff)
        ledger_->settle(reservation.id, actual, requests);
}

void SpendingCaps::serviceEnding() {
    std::lock_guard lock(mutex_);
    ending_ = true;
}

} // namespace market
