/*
 * Serves HTTP for tests on a loopback TCP port or a Unix socket: an accept thread starts a thread
 * for each connection, which reads one request header, records it, and sends the next queued reply
 * or else the handler's reply. The request list, reply queue, handler and thread list share one
 * mutex, and a condition variable wakes waitForRequests as requests are recorded. One byte written
 * to a pipe that is never read keeps every poll awake from then on. The destructor uses this to
 * stop the accept loop and every connection thread before joining them.
 */
#include "support/RawHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// If reading the flags fails, the descriptor is left blocking.
void SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

RawHttpServer::RawHttpServer(const std::string& unixSocketPath) {
    if (pipe(stopPipe_) != 0)
        throw std::runtime_error("RawHttpServer: pipe failed");
    listenSocket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its terminating NUL must fit sun_path, and the memcpy below copies that NUL
    // too.
    if (listenSocket_ < 0 || unixSocketPath.size() >= sizeof address.sun_path)
        throw std::runtime_error("RawHttpServer: no socket for " + unixSocketPath);
    std::memcpy(address.sun_path, unixSocketPath.c_str(), unixSocketPath.size() + 1);
    socketPath_ = unixSocketPath;
    if (bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenSocket_, 16) != 0) {
        close(listenSocket_);
        throw std::runtime_error("RawHttpServer: bind/listen on " + unixSocketPath + " failed");
    }
    // A non-blocking accept with nothing pending fails at once and the loop polls again instead of
    // blocking where the stop pipe cannot wake it.
    SetNonBlocking(listenSocket_);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

RawHttpServer::RawHttpServer() {
    if (pipe(stopPipe_) != 0)
        throw std::runtime_error("RawHttpServer: pipe failed");
    listenSocket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket_ < 0)
        throw std::runtime_error("RawHttpServer: socket failed");
    const int yes = 1;
    // Lets the bind succeed while earlier test sockets linger on their ports.
    setsockopt(listenSocket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back the one chosen.
    address.sin_port = 0;
    if (bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenSocket_, 16) != 0) {
        close(listenSocket_);
        throw std::runtime_error("RawHttpServer: bind/listen on 127.0.0.1 failed");
    }
    socklen_t length = sizeof address;
    getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    SetNonBlocking(listenSocket_);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

RawHttpServer::~RawHttpServer() {
    // The stop pipe is never read, so once written it wakes every wait for good.
    const char stop = 's';
    [[maybe_unused]] const ssize_t written = write(stopPipe_[1], &stop, 1);
    // The accept loop ends first, so no connection thread is added after the swap.
    if (acceptThread_.joinable())
        acceptThread_.join();
    // Joined outside the lock, because connection threads take the mutex to record requests and
    // would deadlock against a join made while holding it.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(connectionThreads_);
    }
    for (std::thread& thread : threads) {
        if (thread.joinable())
            thread.join();
    }
    // Closed only after every thread that polls these descriptors has ended.
    close(listenSocket_);
    if (!socketPath_.empty())
        unlink(socketPath_.c_str());
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

void RawHttpServer::enqueue(RawReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(reply));
}

void RawHttpServer::setHandler(ReplyHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void RawHttpServer::setHandler(SimpleHandler handler) {
    // An empty handler clears the handler instead of being wrapped.
    if (!handler) {
        setHandler(ReplyHandler());
        return;
    }
    // Wraps the text so each reply is RawReply::complete of what the simple handler returns.
    setHandler(ReplyHandler([handler = std::move(handler)](const std::string& request) {
        return RawReply::complete(handler(request));
    }));
}

std::string RawHttpServer::hostPort() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string RawHttpServer::url(const std::string& target) const {
    return "http://" + hostPort() + target;
}

std::vector<std::string> RawHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> RawHttpServer::targets() const {
    std::vector<std::string> targets;
    for (const std::string& request : requests())
        targets.push_back(targetOf(request));
    return targets;
}

// Expects a four-character method such as "GET ", e.g. "GET /a HTTP/1.1\r\n..." gives "/a".
std::string RawHttpServer::targetOf(const std::string& request) {
    return request.substr(4, request.find(" HTTP/1.1") - 4);
}

std::size_t RawHttpServer::requestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

// Counts every request since the start; true once at least count are recorded, false when the
// timeout passes first.
bool RawHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return requestArrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::string RawHttpServer::okResponse(const std::string& body) {
    return response("HTTP/1.1 200 OK", body);
}

// Each header in extraHeaders must end in "\r\n", e.g. okResponse("hi") gives "HTTP/1.1 200
// OK\r\nContent-Length: 2\r\n\r\nhi".
std::string RawHttpServer::response(const std::string& statusLine, const std::string& body,
                                    const std::string& extraHeaders) {
    return statusLine + "\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// True only when fd is readable and the stop pipe is not; a timeout, a poll error or a stop all
// give false, and a stop wins even when fd is also ready.
bool RawHttpServer::waitReadable(int fd, int timeoutMs) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        if (fds[1].revents != 0)
            return false;
        return true;
    }
}

void RawHttpServer::acceptLoop() {
    for (;;) {
        if (!waitReadable(listenSocket_, -1))
            return;
        // A failed accept, such as a client that left after the poll, just goes back to waiting.
        const int client = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        SetNonBlocking(client);
        // The thread list is guarded by the same mutex as the destructor's swap.
        std::lock_guard<std::mutex> lock(mutex_);
        connectionThreads_.emplace_back([this, client] {
            serve(client);
            close(client);
        });
    }
}

// Queued replies are used first, oldest first, each once. The handler is copied under the lock and
// called outside it, so a handler may call back into the server. False when there is neither.
bool RawHttpServer::takeReply(const std::string& request, RawReply& reply) {
    ReplyHandler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!queue_.empty()) {
            reply = std::move(queue_.front());
            queue_.pop_front();
            return true;
        }
        handler = handler_;
    }
    if (!handler)
        return false;
    reply = handler(request);
    return true;
}

// Reads only up to the blank line ending the header; a request body is never read.
void RawHttpServer::serve(int socket) {
    std::string received;
    std::size_t headerEnd = std::string::npos;
    char buffer[4096];
    while (headerEnd == std::string::npos) {
        if (!waitReadable(socket, -1))
            return;
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (got <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(got));
        headerEnd = received.find("\r\n\r\n");
    }

    // A client that closes before the header ends still has its partial text recorded, but gets no
    // reply.
    const std::string request =
        headerEnd == std::string::npos ? received : received.substr(0, headerEnd + 4);
    if (!request.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        requestArrived_.notify_all();
    }
    if (headerEnd == std::string::npos)
        return;

    RawReply reply;
    if (!takeReply(request, reply))
        return;

    std::size_t sent = 0;
    while (sent < reply.bytes.size()) {
        // Waiting for the socket to take more data also watches the stop pipe, so a client that
        // stops reading cannot hold up the destructor.
        pollfd fds[2] = {{socket, POLLOUT, 0}, {stopPipe_[0], POLLIN, 0}};
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || fds[1].revents != 0)
            return;
        const ssize_t put =
            send(socket, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (put <= 0)
            return; // the client went away
        sent += static_cast<std::size_t>(put);
    }

    if (reply.then == RawReply::Then::Close) {
        // Half-close and let the client read to the end: closing with unread input would
        // reset the connection and could throw away bytes already sent.
        shutdown(socket, SHUT_WR);
        // A client that sends nothing more for two seconds ends the drain.
        drainUntilClosed(socket, 2000);
        return;
    }

    // Stall: hold the connection open until the client closes it or the server stops.
    drainUntilClosed(socket, -1);
}

// Discards input until the client closes, an error, a stop, or idleTimeoutMs with nothing to read;
// the limit restarts at each wait, and -1 waits without limit.
void RawHttpServer::drainUntilClosed(int socket, int idleTimeoutMs) const {
    char buffer[4096];
    for (;;) {
        if (!waitReadable(socket, idleTimeoutMs))
            return;
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (got <= 0)
            return;
    }
}
