#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace market {

// A client gets a fixed time from connecting to the end of its request head. The per-connection
// time-out only counts silence, so a client that sends a byte every few seconds would otherwise
// hold its connection for as long as it likes; past its time its socket is shut down, and the
// server closes the connection as if the client had gone.
class HeadDeadlines {
public:
    using Clock = std::chrono::steady_clock;

    explicit HeadDeadlines(Clock::duration allowance);
    ~HeadDeadlines();
    HeadDeadlines(const HeadDeadlines&) = delete;
    HeadDeadlines& operator=(const HeadDeadlines&) = delete;

    // Connection has just been accepted on socket Fd; its time starts now.
    void opened(const void* connection, int fd);
    // Its head has arrived, or it is closing: no deadline any more. The caller must call this
    // before Fd is closed, so the socket shut down is never one reused by another connection.
    void settled(const void* connection);

private:
    struct Pending {
        int fd;
        Clock::time_point due;
    };
    void run();

    const Clock::duration allowance_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<const void*, Pending> pending_;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace market
