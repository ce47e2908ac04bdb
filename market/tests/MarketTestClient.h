#pragma once
// A bare HTTP client and a way to start the real corvendi-market, for the tests that talk to the
// market over loopback sockets.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace marketclient {

// A connected socket, or -1. Reads time out after ReadTimeoutSeconds.
inline int Connect(int port, int readTimeoutSeconds = 10) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{readTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket connected to the Unix socket file Path, or -1. Reads time out after
// ReadTimeoutSeconds.
inline int ConnectUnix(const std::string& path, int readTimeoutSeconds = 10) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval tv{readTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool Send(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

inline std::string ReadToClose(int fd) {
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// The request head as the program's client sends it.
inline std::string RequestHead(const std::string& target, const std::string& method = "GET") {
    return method + " " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html, */*\r\n"
           "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
}

// The whole answer to Method Target, sent on the connected socket Fd with an empty body (a
// POST needs its length); empty when Fd is not connected.
inline std::string RequestOver(int fd, const std::string& method, const std::string& target) {
    if (fd < 0)
        return {};
    Send(fd, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    return ReadToClose(fd);
}

// The same with Body sent as the request's body.
inline std::string RequestWithBody(int fd, const std::string& method, const std::string& target,
                                   const std::string& body) {
    if (fd < 0)
        return {};
    Send(fd, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " +
                 "application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                 body);
    return ReadToClose(fd);
}

// The whole answer to one request; empty when no connection could be made.
inline std::string Exchange(int port, const std::string& target) {
    int fd = Connect(port);
    if (fd < 0)
        return {};
    Send(fd, RequestHead(target));
    return ReadToClose(fd);
}

// The same on the Unix socket at Path.
inline std::string ExchangeOn(const std::string& path, const std::string& target) {
    int fd = ConnectUnix(path);
    if (fd < 0)
        return {};
    Send(fd, RequestHead(target));
    return ReadToClose(fd);
}

inline std::string Body(const std::string& answer) {
    std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// The value of header Name in Answer's head, or "" (names compared as sent).
inline std::string Header(const std::string& answer, const std::string& name) {
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
    std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
}

// Reads Fd into Text until Needle has arrived, for at most TimeoutMs.
inline void ReadUntil(int fd, std::string& text, const std::string& needle,
                      int timeoutMs = 10'000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char c;
    while (text.find(needle) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1 ||
            ::read(fd, &c, 1) != 1)
            break;
        text.push_back(c);
    }
}

// Lets this process hold many sockets at once: raises the soft descriptor limit to the hard one.
// Returns the limit now in force.
inline rlim_t RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

// In a child just forked: becomes the real program, started with Options; never returns.
[[noreturn]] inline void ExecMarket(const std::vector<std::string>& options) {
    std::vector<char*> argv{const_cast<char*>("corvendi-market")};
    for (const std::string& o : options)
        argv.push_back(const_cast<char*>(o.c_str()));
    argv.push_back(nullptr);
    ::execv(CORVENDI_BIN_DIR "/corvendi-market", argv.data());
    ::_exit(127);
}

// In a child just forked: a home of its own under Root for the program it becomes (its
// configuration, cache and state there, so the demo market with nothing of the tester's), and no
// session bus, so no keyring is reached.
inline void UseScratchHome(const std::string& root) {
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The real program, started with Options; its standard output and error come through a pipe.
// Before exec, Prepare runs in the child (to hand it a socket, say). Stopped with SIGTERM.
class MarketProcess {
public:
    template <typename Prepare>
    MarketProcess(const std::vector<std::string>& options, Prepare prepare) {
        int pipeFd[2];
        if (::pipe2(pipeFd, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipeFd[1], 1);
            ::dup2(pipeFd[1], 2);
            prepare();
            ExecMarket(options);
        }
        ::close(pipeFd[1]);
        out_ = pipeFd[0];
        ReadUntil(out_, output_, "\n");
        const std::size_t colon = output_.rfind(':');
        if (listening() && colon != std::string::npos)
            port_ = std::atoi(output_.c_str() + colon + 1);
    }
    explicit MarketProcess(const std::vector<std::string>& options)
        : MarketProcess(options, [] {}) {}
    // Asked to stop, it must end cleanly: a sanitizer finding in it shows up here.
    ~MarketProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            ReadUntil(out_, output_, "\x01never printed\x01", 20'000); // to the end of its output
            int status = 0;
            ::waitpid(pid_, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "corvendi-market ended with status " << status << ":\n"
                << output_;
        }
        if (out_ >= 0)
            ::close(out_);
    }
    MarketProcess(const MarketProcess&) = delete;
    MarketProcess& operator=(const MarketProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Its first line came: it serves a port or a Unix socket.
    bool listening() const { return output_.rfind(kListeningLine, 0) == 0; }
    // The port from the first line, or 0 when it did not start or serves a Unix socket.
    int port() const { return port_; }
    // What it printed so far; more is read while waiting for Needle (up to TimeoutMs).
    const std::string& output(const std::string& needle = {}, int timeoutMs = 0) {
        if (!needle.empty())
            ReadUntil(out_, output_, needle, timeoutMs);
        return output_;
    }

    // Waits up to TimeoutMs for the process to end by itself; its wait status, or -1.
    int waitForExit(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // Resident memory in KiB (VmRSS), or -1.
    long residentKiB() const {
        FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/status").c_str(), "r");
        if (f == nullptr)
            return -1;
        char line[256];
        long kib = -1;
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
                break;
        std::fclose(f);
        return kib;
    }

    // How many descriptors it holds open.
    int openDescriptors() const {
        const std::string dir = "/proc/" + std::to_string(pid_) + "/fd";
        int count = 0;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] != '.')
                    ++count;
            ::closedir(d);
        }
        return count;
    }

private:
    static constexpr const char* kListeningLine = "corvendi-market listening on ";

    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    bool exited_ = false;
    std::string output_;
};

} // namespace marketclient
