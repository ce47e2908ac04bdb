/*
 * Answers HTTP on loopback for tests. The constructor binds port 0, reads back the port the system
 * chose and starts an accept thread. Each accepted connection gets a thread that reads one
 * request, records it, asks the handler and writes the reply with Connection: close. A byte the
 * destructor writes to a pipe wakes every poll, so accepts, delays and stalls end before the
 * threads are joined. requests() copies the log under the same mutex the connection threads append
 * under.
 */
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// A provider's server for tests, on 127.0.0.1 at a port the system picks: it reads each
// request whole (head and Content-Length body), keeps it, and answers what the test's handler
// says, or stalls until the server stops. Each connection has a thread of its own, so a
// stalled one holds up no other; the destructor ends them all.
class FakeProviderServer {
public:
    struct Request {
        std::string method;
        std::string target; // as sent: path and query
        std::string head;   // request line and headers, up to the empty line
        std::string body;

        // The value of a header (name in any case), empty when absent.
        std::string header(const std::string& name) const {
            // Only the copy is lowercased for the search. Lowering keeps every character in place,
            // so offsets found in lowerHead index the original head, and the value keeps its case.
            std::string lowerHead = Lower(head);
            // The leading "\r\n" anchors the match at the start of a header line, so
            // "Content-Length" never matches inside "X-Content-Length".
            const std::string key = "\r\n" + Lower(name) + ":";
            const std::size_t at = lowerHead.find(key);
            if (at == std::string::npos)
                return {};
            std::size_t start = at + key.size();
            // head is stored through the CRLF ending its last header, so this find succeeds for
            // the last header too.
            const std::size_t end = head.find("\r\n", start);
            while (start < end && head[start] == ' ')
                ++start;
            return head.substr(start, end - start);
        }
        std::string path() const { return target.substr(0, target.find('?')); }
    };

    struct Reply {
        int status = 200;
        std::string body;
        std::string extraHeaders;   // each ending "\r\n"
        bool stall = false;         // send nothing, keep the connection open
        bool withoutLength = false; // no Content-Length: the body ends when the server closes
        std::chrono::milliseconds delay{0};

        static Reply json(std::string body, int status = 200) {
            Reply reply;
            reply.status = status;
            reply.body = std::move(body);
            reply.extraHeaders = "Content-Type: application/json\r\n";
            return reply;
        }
        static Reply stalled() {
            Reply reply;
            reply.stall = true;
            return reply;
        }
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit FakeProviderServer(Handler handler) : handler_(std::move(handler)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listen_, 64);
        socklen_t length = sizeof address;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Nothing ever reads this pipe. Once the destructor writes its byte, the read end stays
        // readable for every waiter at once.
        if (::pipe2(stopPipe_, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe2");
        acceptThread_ = std::thread([this] { acceptLoop(); });
    }

    ~FakeProviderServer() {
        stopping_ = true;
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(stopPipe_[1], &byte, 1);
        acceptThread_.join();
        // The accept thread is already joined, so no thread can be added. Swapping under the lock
        // and joining outside it lets connection threads still take the mutex to record requests.
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (std::thread& thread : threads)
            thread.join();
        ::close(listen_);
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
    }

    FakeProviderServer(const FakeProviderServer&) = delete;
    FakeProviderServer& operator=(const FakeProviderServer&) = delete;

    // "http://127.0.0.1:<port>": the base URL the provider settings take.
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t requestCount() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

    static std::string Lower(std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

private:
    bool waitReadable(int fd, int timeoutMs = -1) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) <= 0)
            return false;
        // Returns false whenever the stop pipe is readable, even if fd is too. POLLHUP and POLLERR
        // count as readable so the following recv can report the close.
        return !(fds[1].revents & POLLIN) && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
    }

    void acceptLoop() {
        while (waitReadable(listen_)) {
            const int connection = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept is skipped and the loop waits again.
            if (connection < 0)
                continue;
            std::lock_guard lock(mutex_);
            threads_.emplace_back([this, connection] {
                serve(connection);
                ::close(connection);
            });
        }
    }

    bool readRequest(int connection, Request& request) const {
        std::string bytes;
        char buffer[8192];
        std::size_t headEnd = std::string::npos;
        std::size_t wanted = std::string::npos;
        while (wanted == std::string::npos || bytes.size() < wanted) {
            // A client silent for 10 seconds between reads is dropped without a reply.
            if (!waitReadable(connection, 10'000))
                return false;
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            bytes.append(buffer, static_cast<std::size_t>(got));
            if (headEnd == std::string::npos) {
                headEnd = bytes.find("\r\n\r\n");
                if (headEnd == std::string::npos)
                    continue;
                request.head = bytes.substr(0, headEnd + 2);
                const std::string length = request.header("Content-Length");
                // The total is the head, its blank line and the body. For example, with "\r\n\r\n"
                // found at offset 100 and Content-Length 5, wanted is 109. Without the header,
                // wanted is 104 and the body is whatever arrived with the head.
                wanted = headEnd + 4 + (length.empty() ? 0 : std::stoul(length));
            }
        }
        request.body = bytes.substr(headEnd + 4);
        // The method runs up to the first space, and the target runs between the first and second
        // spaces of the request line.
        const std::size_t space = request.head.find(' ');
        request.method = request.head.substr(0, space);
        request.target =
            request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
        return true;
    }

    void serve(int connection) {
        Request request;
        if (!readRequest(connection, request))
            return;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Reply reply = handler_(request);
        if (reply.delay.count() > 0)
            waitReadable(stopPipe_[0], static_cast<int>(reply.delay.count()));
        if (reply.stall) {
            // Reads and discards until the client closes or the server stops, sending nothing
            // back.
            while (!stopping_ && waitReadable(connection)) {
                char buffer[512];
                if (::recv(connection, buffer, sizeof buffer, 0) <= 0)
                    return;
            }
            return;
        }
        // The reason phrase is always "Status". Connection: close fits one request per connection.
        std::string bytes = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n" +
                            reply.extraHeaders + "Connection: close\r\n";
        if (!reply.withoutLength)
            bytes += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        bytes += "\r\n" + reply.body;
        std::size_t sent = 0;
        // Stops mid-send once the server is stopping, so a slow reader cannot hold up the
        // destructor's joins.
        while (sent < bytes.size() && !stopping_) {
            const ssize_t wrote =
                ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                return;
            sent += static_cast<std::size_t>(wrote);
        }
    }

    Handler handler_;
    int listen_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    // Read by connection threads without the mutex, hence atomic.
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<std::thread> threads_;
};
