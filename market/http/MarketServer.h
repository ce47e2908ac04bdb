#pragma once

#include "Market.h"
#include "http/HeadDeadlines.h"
#include "http/RequestAnswerer.h"
#include "http/ResumeTimer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

struct MHD_Daemon;

namespace market {

struct ServerOptions {
    std::string address = "127.0.0.1";
    int port = 8380;          // 0: any free port
    int inheritedSocket = -1; // a listening socket (TCP or Unix) to serve instead of binding one
    std::chrono::milliseconds delay{25};           // before each answer
    unsigned connectionTimeoutSeconds = 10;        // a connection quiet this long is closed
    std::chrono::milliseconds headTimeout{30'000}; // from connecting to the end of the head
    unsigned maxConnections = 1000;                // open at once; further ones are closed at once
    unsigned threads = 0;                          // 0: one per processor, at most four
};

// The HTTP side of the market, on libmicrohttpd: a few threads each wait on their share of the
// connections with epoll, so idle or slow clients cost a descriptor and a little memory, not a
// thread. The library parses requests and enforces the limits; answers come from AnswerRequest,
// one request per connection, each answer sent with its length and "Connection: close".
class MarketServer {
public:
    // Answers from Market at once.
    MarketServer(const Market& market, ServerOptions options);
    // Answers through Answerer, which may take its time; it must outlive the server.
    MarketServer(RequestAnswerer& answerer, ServerOptions options);
    ~MarketServer();
    MarketServer(const MarketServer&) = delete;
    MarketServer& operator=(const MarketServer&) = delete;

    // Binds (or takes the inherited socket) and starts serving on the library's threads; false
    // with Error set when that fails.
    bool start(std::string& error);
    int port() const { return port_; }
    // The address as bound, "127.0.0.1:8380", or the path of a Unix socket.
    const std::string& boundAddress() const { return boundAddress_; }
    // Serving a Unix socket: only its owner's connections are served, and the administrative
    // paths answer there alone.
    bool servesUnixSocket() const { return unixSocket_; }

    // Zero while a connection is open, else the time since the last one closed (or since start).
    std::chrono::steady_clock::duration idleTime() const;

    // Stops taking connections, lets the open ones finish for up to Grace, then stops. Connections
    // still waiting in the listening socket's queue stay there for whoever serves it next.
    void stopWhenQuiet(std::chrono::milliseconds grace);
    void stop();

    struct Request;
    struct Hooks;

private:
    std::unique_ptr<RequestAnswerer> ownAnswerer_;
    RequestAnswerer& answerer_;
    ServerOptions options_;
    int listenFd_ = -1;
    int port_ = 0;
    std::string boundAddress_;
    bool unixSocket_ = false;
    MHD_Daemon* daemon_ = nullptr;
    std::unique_ptr<ResumeTimer> timer_;
    std::unique_ptr<HeadDeadlines> heads_;
    std::atomic<int> openConnections_{0};
    std::atomic<std::chrono::steady_clock::rep> lastClosed_{0};
};

} // namespace market
