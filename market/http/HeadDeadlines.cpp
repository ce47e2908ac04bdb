#include "http/HeadDeadlines.h"

#include <sys/socket.h>

#include <algorithm>

namespace market {

namespace {

// How often overdue heads are looked for; a deadline is kept to within this.
constexpr std::chrono::milliseconds kSweepInterval{250};

} // namespace

HeadDeadlines::HeadDeadlines(Clock::duration allowance)
    : allowance_(allowance), thread_([this] { run(); }) {}

HeadDeadlines::~HeadDeadlines() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void HeadDeadlines::opened(const void* connection, int fd) {
    std::lock_guard lock(mutex_);
    pending_[connection] = {fd, Clock::now() + allowance_};
}

void HeadDeadlines::settled(const void* connection) {
    std::lock_guard lock(mutex_);
    pending_.erase(connection);
}

void HeadDeadlines::run() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        changed_.wait_for(lock, std::min<Clock::duration>(kSweepInterval, allowance_));
        const auto now = Clock::now();
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second.due <= now) {
                // Under the lock: the connection cannot close its socket meanwhile.
                ::shutdown(it->second.fd, SHUT_RDWR);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

} // namespace market
