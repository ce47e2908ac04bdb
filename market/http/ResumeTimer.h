#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace market {

// Wakes parked requests when their time has come. The answer delay parks a request instead of
// sleeping on a server thread, so any number of clients can wait at once for the cost of a
// queue entry; one thread here does all the waking.
class ResumeTimer {
public:
    using Clock = std::chrono::steady_clock;
    using Wake = std::function<void(void* item)>;

    explicit ResumeTimer(Wake wake);
    ~ResumeTimer(); // wakes everything still waiting
    ResumeTimer(const ResumeTimer&) = delete;
    ResumeTimer& operator=(const ResumeTimer&) = delete;

    // Wake(Item) is called at Due, from the timer's thread; at once after wakeAll().
    void wakeAt(void* item, Clock::time_point due);

    // Wakes every waiting item now, and from now on every new one at once: the server calls
    // this before it stops, since it may not stop while a request is parked.
    void wakeAll();

private:
    struct Entry {
        Clock::time_point due;
        void* item;
        bool operator>(const Entry& other) const { return due > other.due; }
    };
    void run();

    Wake wake_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> waiting_;
    bool immediate_ = false;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace market
