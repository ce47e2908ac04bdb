/*
 * Serves HTTP over IPv4 with one detached thread per accepted connection. listen must succeed
 * before run, which accepts in a loop. run holds off accepting while active_ is at maxConnections,
 * so extra clients wait in the kernel backlog. active_ and stopping_ are guarded by mutex_, and
 * changed_ is signalled whenever either changes. serve reads one request head, builds the reply
 * through AnswerRequest and SerializeAnswer, sends it, then half-closes and drains. stop shuts the
 * listening socket down to wake accept. The destructor waits for every connection thread to finish
 * before closing it, because those threads use the server's members.
 */
#include "MarketServer.h"

#include "MarketHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace market {

namespace {

// Splits milliseconds into seconds and microseconds, e.g. 2500 ms becomes 2 s and 500000 µs.
// Sending gets the same time-out, so a client that stops reading cannot hold the thread forever.
// Failures of setsockopt are ignored.
void SetReadTimeout(int fd, std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; the error simply ends
        // the loop.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A failed or zero send ends the attempt quietly; the caller closes the connection either
        // way.
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// The end of the head (just past its empty line), or npos while it is incomplete.
std::size_t HeadEnd(const std::string& buffer) {
    // Takes whichever blank line comes first, CRLF CRLF or bare LF LF, so clients ending lines
    // with LF alone are served. "GET / HTTP/1.1\n\n" has its LF pair at 14, so the head ends at
    // 16.
    std::size_t crlf = buffer.find("\r\n\r\n");
    std::size_t lf = buffer.find("\n\n");
    std::size_t end = std::string::npos;
    if (crlf != std::string::npos)
        end = crlf + 4;
    if (lf != std::string::npos && (end == std::string::npos || lf + 2 < end))
        end = lf + 2;
    return end;
}

} // namespace

MarketServer::MarketServer(const Market& market, ServerOptions options)
    : market_(market), options_(std::move(options)) {}

MarketServer::~MarketServer() {
    stop();
    std::unique_lock lock(mutex_);
    // Detached connection threads still read market_, options_ and mutex_, so the object must
    // outlive them; active_ reaching zero is their last step.
    changed_.wait(lock, [this] { return active_ == 0; });
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

bool MarketServer::listen(std::string& error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(options_.port));
    // inet_pton accepts only numeric addresses, so the one name taken is mapped to the loopback
    // address by hand.
    std::string host = options_.address == "localhost" ? "127.0.0.1" : options_.address;
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + options_.address;
        return false;
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 128) != 0) {
        error = "cannot listen on " + options_.address + ":" + std::to_string(options_.port) +
                ": " + std::strerror(errno);
        ::close(listenFd_);
        // Reset so that the destructor does not close the descriptor a second time.
        listenFd_ = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    // With port 0 the kernel picks the port; getsockname reads it back so port() reports the real
    // one.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    return true;
}

void MarketServer::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Blocks while the connection limit is reached and no stop is pending.
            changed_.wait(lock, [this] { return stopping_ || active_ < options_.maxConnections; });
            if (stopping_)
                return;
        }
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
                if (errno == EMFILE || errno == ENFILE)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            // After stop() the shut-down socket makes accept fail, and this check turns that
            // failure into the end of run.
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // Counted before the thread starts so that the destructor's wait sees this connection
            // even if the thread has not yet run.
            ++active_;
        }
        std::thread([this, fd] {
            serve(fd);
            std::lock_guard lock(mutex_);
            --active_;
            // Wakes both run, which may be waiting for a free slot, and the destructor, which
            // waits for zero.
            changed_.notify_all();
        }).detach();
    }
}

void MarketServer::stop() {
    std::lock_guard lock(mutex_);
    if (stopping_)
        return;
    // Repeated calls do nothing, so the destructor can call stop after the owner already has.
    stopping_ = true;
    // Wakes a thread blocked in accept().
    if (listenFd_ >= 0)
        ::shutdown(listenFd_, SHUT_RDWR);
    changed_.notify_all();
}

void MarketServer::serve(int fd) {
    SetReadTimeout(fd, options_.readTimeout);
    std::string buffer;
    std::size_t headEnd = std::string::npos;
    char chunk[4096];
    bool closedEarly = false;
    // A client that trickles its head in byte by byte is dropped after a few read time-outs' worth.
    const auto deadline = std::chrono::steady_clock::now() + 3 * options_.readTimeout;
    while ((headEnd = HeadEnd(buffer)) == std::string::npos) {
        // Checked before each read, so the buffer may pass the limit by up to one chunk before the
        // loop gives up.
        if (buffer.size() > kMaxHeadBytes)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            closedEarly = true;
            // Cleared so that a timed-out client gets no 400 answer, only a closed connection.
            buffer.clear();
            break;
        }
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A read time-out or the client closing both end the read; a partial head then earns
            // the 400 answer below.
            closedEarly = true;
            break;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }

    std::string reply;
    if (headEnd != std::string::npos) {
        // AnswerRequest refuses a request line or head over the limit itself.
        reply = SerializeAnswer(AnswerRequest(market_, std::string_view(buffer).substr(0, headEnd),
                                              CurrentMonthLabel()));
    } else if (buffer.size() > kMaxHeadBytes) {
        // If the first newline lies within the limit the request line ended and the headers ran
        // long (431); otherwise the request line itself is too long (414). "GET /
        // HTTP/1.1\r\nX-Pad: aaaa…" has its newline at 15, so it gets 431.
        bool lineDone =
            buffer.find('\n') != std::string::npos && buffer.find('\n') <= kMaxHeadBytes;
        reply = SerializeAnswer(lineDone ? ErrorAnswer(431, "The request header is too long.")
                                         : ErrorAnswer(414, "The request line is too long."));
    } else if (closedEarly && !buffer.empty()) {
        // A connection that closes or times out having sent nothing gets no reply at all.
        reply = SerializeAnswer(ErrorAnswer(400, "The request ended before its empty line."));
    }

    if (!reply.empty()) {
        if (options_.delay.count() > 0)
            std::this_thread::sleep_for(options_.delay);
        SendAll(fd, reply);
    }
    // Half-close, then drain what the client may still send, so that closing does not reset the
    // connection before the client has read the answer.
    ::shutdown(fd, SHUT_WR);
    // At most 64 reads of 4096 bytes, each waiting up to one second, so the drain takes at most
    // 256 KiB.
    SetReadTimeout(fd, std::chrono::milliseconds(1000));
    for (int i = 0; i < 64; ++i) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
    }
    ::close(fd);
}

} // namespace market
