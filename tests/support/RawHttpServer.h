#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback HTTP server for tests that answers with raw bytes chosen by the test and keeps the
// exact bytes of every request it received.
//
// It listens on 127.0.0.1 at a port the system picks, from construction until destruction, and
// serves every connection on a thread of its own. For each connection it reads the request up
// to and including the empty line that ends its header, records those bytes, and then sends
// the answer: the next queued RawReply if any, else the handler's answer, else none (the
// connection is closed unanswered). The destructor stops every connection, stalled ones too,
// and joins all threads.
//
//   RawHttpServer server;
//   server.setHandler([](const std::string& request) {
//       return RawHttpServer::okResponse("<html>of about 3 for foo</html>");
//   });
//   DownloadPage(server.url("/search?p=x"), page, 80);
//   EXPECT_EQ(server.requests().at(0), "GET /search?p=x HTTP/1.1\r\n...\r\n\r\n");
class RawHttpServer {
public:
    // One scripted answer.
    struct RawReply {
        enum class Then {
            Close, // close the connection once the bytes are sent
            Stall, // keep it open, sending nothing more, until the client or the server stops
        };

        std::string bytes; // sent exactly as given: status line, headers and body
        Then then = Then::Close;

        // The whole answer, then close.
        static RawReply complete(std::string bytes) { return {std::move(bytes), Then::Close}; }
        // The answer's first byteCount bytes, then close: a connection that breaks mid-way.
        static RawReply partThenClose(const std::string& bytes, std::size_t byteCount) {
            return {bytes.substr(0, byteCount), Then::Close};
        }
        // These bytes (possibly none), then silence with the connection left open.
        static RawReply stall(std::string bytes = {}) { return {std::move(bytes), Then::Stall}; }
    };

    using ReplyHandler = std::function<RawReply(const std::string& requestBytes)>;
    using SimpleHandler = std::function<std::string(const std::string& requestBytes)>;

    RawHttpServer();
    // The same on a Unix socket at Path (port() is then 0), as the bundled service listens.
    explicit RawHttpServer(const std::string& unixSocketPath);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    // Queued answers go out first, one per request, in order.
    void enqueue(RawReply reply);
    void enqueue(std::string rawResponse) { enqueue(RawReply::complete(std::move(rawResponse))); }
    // Answers every request once the queue is empty. The handler runs on a connection thread.
    void setHandler(ReplyHandler handler);
    // Same, for a handler that returns the full raw response; the connection is closed after it.
    void setHandler(SimpleHandler handler);

    int port() const { return port_; }
    // "127.0.0.1:<port>", as a service host setting.
    std::string hostPort() const;
    // "http://127.0.0.1:<port>" + target.
    std::string url(const std::string& target) const;

    // The bytes of every request received so far, up to and including the empty line, in the
    // order they arrived. A connection closed before its empty line records what it sent, if
    // anything.
    std::vector<std::string> requests() const;
    // The request target of every request received so far, in order (see targetOf).
    std::vector<std::string> targets() const;
    std::size_t requestCount() const;
    // Waits until at least count requests were recorded; false on time-out.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // "HTTP/1.1 200 OK\r\nContent-Length: N\r\n\r\n" + body.
    static std::string okResponse(const std::string& body);
    // The target of a recorded "GET <target> HTTP/1.1" request, exactly as it went out.
    static std::string targetOf(const std::string& request);
    // statusLine (e.g. "HTTP/1.1 404 Not Found") + extraHeaders (each ending "\r\n") +
    // "Content-Length: N\r\n\r\n" + body.
    static std::string response(const std::string& statusLine, const std::string& body,
                                const std::string& extraHeaders = {});

private:
    void acceptLoop();
    void serve(int socket);
    bool takeReply(const std::string& request, RawReply& reply);
    // Waits until fd is readable or the server stops; false when stopping or on time-out.
    bool waitReadable(int fd, int timeoutMs) const;
    // Reads and drops whatever the client sends until it closes, the server stops, or nothing
    // arrives for idleTimeoutMs (-1: no limit).
    void drainUntilClosed(int socket, int idleTimeoutMs) const;

    int listenSocket_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::string socketPath_; // a Unix socket's file, removed at the end
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    std::deque<RawReply> queue_;
    ReplyHandler handler_;
    std::vector<std::string> requests_;
    std::vector<std::thread> connectionThreads_;
};
