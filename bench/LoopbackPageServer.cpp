/*
 * Serves one fixed HTTP page over loopback from a background thread. The constructor builds the
 * whole response once, opens a stop pipe and a non-blocking listening socket on a port the system
 * picks, then starts acceptLoop, which takes one client at a time and hands it to answer. Every
 * wait goes through WaitFor, which watches the stop pipe beside the socket. So the destructor's
 * single write to that pipe ends whatever wait is running and lets the thread be joined.
 */
#include "LoopbackPageServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A client that has sent nothing, or stopped reading, for this long is dropped, so a broken
// client can never hold the benchmark.
constexpr int kIdleMs = 2000;

// Returns true only when fd is ready and the stop pipe is not. A time-out (poll gives 0), a poll
// error or a written stop pipe all give false. An interrupted poll starts over with the full
// time-out.
bool WaitFor(int fd, short events, int stopFd, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && fds[1].revents == 0;
    }
}

} // namespace

LoopbackPageServer::LoopbackPageServer(const std::string& body) {
    response_ = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
    response_ += std::to_string(body.size());
    response_ += "\r\n\r\n";
    response_ += body;

    if (pipe2(stopPipe_, O_CLOEXEC) != 0)
        return;
    listenSocket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenSocket_ < 0)
        return;
    const int yes = 1;
    setsockopt(listenSocket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Zeroed, so the port is 0 and bind lets the system choose one; getsockname then reads the
    // chosen port back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenSocket_, 64) != 0 ||
        getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    // The port is set only after every step above succeeded, and listening() reports exactly that.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { acceptLoop(); });
}

LoopbackPageServer::~LoopbackPageServer() {
    // The stop pipe is never read, so once written it wakes every wait for good.
    if (stopPipe_[1] >= 0) {
        const char stop = 's';
        [[maybe_unused]] const ssize_t written = write(stopPipe_[1], &stop, 1);
    }
    if (thread_.joinable())
        thread_.join();
    for (const int fd : {listenSocket_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0)
            close(fd);
}

std::string LoopbackPageServer::url(const std::string& target) const {
    std::string url = "http://127.0.0.1:";
    url += std::to_string(port_);
    url += target;
    return url;
}

bool LoopbackPageServer::waitReadable(int fd, int timeoutMs) const {
    return WaitFor(fd, POLLIN, stopPipe_[0], timeoutMs);
}

void LoopbackPageServer::acceptLoop() {
    while (waitReadable(listenSocket_, -1)) {
        // Non-blocking like the listener, so recv and send below return EAGAIN instead of
        // stalling; a failed accept just goes back to waiting.
        const int client = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        answer(client);
        close(client);
    }
}

void LoopbackPageServer::answer(int socket) {
    // The request's header ends with an empty line; its bytes are not kept.
    std::string received;
    char buffer[4096];
    // A client that closes (recv gives 0) or stays silent for kIdleMs before sending the blank
    // line gets no answer.
    while (received.find("\r\n\r\n") == std::string::npos) {
        if (!waitReadable(socket, kIdleMs))
            return;
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            return;
        received.append(buffer, static_cast<std::size_t>(got));
    }

    std::size_t sent = 0;
    while (sent < response_.size()) {
        if (!WaitFor(socket, POLLOUT, stopPipe_[0], kIdleMs))
            return;
        // MSG_NOSIGNAL turns a client that has gone away into an error return rather than a
        // SIGPIPE that would end the process.
        const ssize_t put =
            send(socket, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (put <= 0)
            return;
        sent += static_cast<std::size_t>(put);
    }
    answered_.fetch_add(1, std::memory_order_relaxed);

    // Half-close and read until the client closes: closing with unread input would reset the
    // connection and could throw away bytes already sent.
    shutdown(socket, SHUT_WR);
    while (waitReadable(socket, kIdleMs)) {
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            return;
    }
}
