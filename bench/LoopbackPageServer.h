#pragma once

#include <atomic>
#include <string>
#include <thread>

// A loopback HTTP server for the download benchmarks: it listens on 127.0.0.1 at a port the
// system picks and answers every request with the same page, one connection at a time, on one
// thread of its own.
//
// The tests' RawHttpServer keeps a thread and the bytes of every request until it ends, which
// would grow without bound over a benchmark's tens of thousands of requests and add the start
// of a thread to each of them; this one keeps nothing, so its own cost stays small and the same
// for every request.
class LoopbackPageServer {
public:
    // Answers "200 OK" with Body as an HTML page. listening() tells whether it could start.
    explicit LoopbackPageServer(const std::string& body);
    ~LoopbackPageServer();
    LoopbackPageServer(const LoopbackPageServer&) = delete;
    LoopbackPageServer& operator=(const LoopbackPageServer&) = delete;

    bool listening() const { return port_ > 0; }
    // "http://127.0.0.1:<port>" + target.
    std::string url(const std::string& target) const;
    // How many requests were answered in full.
    long long answered() const { return answered_.load(std::memory_order_relaxed); }

private:
    void acceptLoop();
    void answer(int socket);
    // Waits until fd is readable or the server stops; false when stopping or on time-out.
    bool waitReadable(int fd, int timeoutMs) const;

    std::string response_;
    int listenSocket_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<long long> answered_{0};
    std::thread thread_;
};
