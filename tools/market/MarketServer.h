#pragma once

#include "Market.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace market {

struct ServerOptions {
    std::string address = "127.0.0.1";
    int port = 8380;                               // 0: any free port
    std::chrono::milliseconds delay{25};           // before each answer
    std::chrono::milliseconds readTimeout{10'000}; // a client that sends nothing is dropped
    int maxConnections = 128;                      // served at once; more wait in the backlog
};

// A plain HTTP/1.1 server: one thread per connection, one request per connection, each answer
// sent with its length and "Connection: close".
class MarketServer {
public:
    MarketServer(const Market& market, ServerOptions options);
    ~MarketServer();
    MarketServer(const MarketServer&) = delete;
    MarketServer& operator=(const MarketServer&) = delete;

    // Binds and listens; false with Error set when that fails.
    bool listen(std::string& error);
    int port() const { return port_; }

    // Serves until stop() is called from another thread.
    void run();
    void stop();

private:
    void serve(int fd);

    const Market& market_;
    ServerOptions options_;
    int listenFd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    int active_ = 0;
    bool stopping_ = false;
};

} // namespace market
