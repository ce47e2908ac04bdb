/*
 * One background thread keeps parked items in a min-heap ordered by due time and calls Wake for
 * each once its time has passed. wakeAt, wakeAll and that thread share the heap and the immediate
 * flag under one mutex. After wakeAll, items are woken at once on the caller's thread instead.
 */
#include "http/ResumeTimer.h"

namespace market {

ResumeTimer::ResumeTimer(Wake wake) : wake_(std::move(wake)), thread_([this] { run(); }) {}

ResumeTimer::~ResumeTimer() {
    wakeAll();
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ResumeTimer::wakeAt(void* item, Clock::time_point due) {
    std::unique_lock lock(mutex_);
    if (immediate_) {
        // Called under the lock so that wakeAll() cannot return while this wake is still owed.
        wake_(item);
        return;
    }
    // Only a new earliest entry shortens the thread's wait, so other pushes skip the notify.
    const bool earliest = waiting_.empty() || due < waiting_.top().due;
    waiting_.push({due, item});
    lock.unlock();
    if (earliest)
        changed_.notify_all();
}

void ResumeTimer::wakeAll() {
    std::lock_guard lock(mutex_);
    immediate_ = true;
    while (!waiting_.empty()) {
        wake_(waiting_.top().item);
        waiting_.pop();
    }
}

void ResumeTimer::run() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        if (waiting_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const Entry next = waiting_.top();
        if (Clock::now() < next.due) {
            changed_.wait_until(lock, next.due);
            continue;
        }
        waiting_.pop();
        // Wake runs with the mutex held, so it must not call wakeAt or wakeAll, which would
        // deadlock.
        wake_(next.item);
    }
}

} // namespace market
