#include "sources/SpendingCaps.h"

#include <ctime>

namespace market {

namespace {

std::string LocalDay() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// A cap of 0 is no cap; a small margin keeps sums of exact cents from tripping it.
bool Passes(double cap, double total) {
    return cap > 0 && total > cap + 1e-9;
}

} // namespace

SpendingCaps::SpendingCaps(double runCap, double dayCap, double monthCap, LedgerReader ledger)
    : runCap_(runCap), dayCap_(dayCap), monthCap_(monthCap), ledger_(std::move(ledger)) {}

void SpendingCaps::followDay() {
    const std::string today = LocalDay();
    if (today == day_)
        return;
    day_ = today;
    spent_ = ledger_ ? ledger_() : Spent{};
}

void SpendingCaps::startRun() {
    std::lock_guard lock(mutex_);
    run_ = 0;
}

std::string SpendingCaps::reserve(double estimate) {
    std::lock_guard lock(mutex_);
    followDay();
    const double next = reserved_ + estimate;
    if (Passes(runCap_, run_ + next))
        return "run";
    if (Passes(dayCap_, spent_.today + next))
        return "day";
    if (Passes(monthCap_, spent_.month + next))
        return "month";
    reserved_ = next;
    return {};
}

void SpendingCaps::settle(double estimate, double actual) {
    std::lock_guard lock(mutex_);
    followDay();
    reserved_ = reserved_ > estimate ? reserved_ - estimate : 0;
    run_ += actual;
    spent_.today += actual;
    spent_.month += actual;
}

SpendingCaps::Spent SpendingCaps::spent() {
    std::lock_guard lock(mutex_);
    followDay();
    return spent_;
}

} // namespace market
