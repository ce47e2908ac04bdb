/*
 * Takes over a listening socket that a service manager handed down through environment variables,
 * and describes a socket's local address for messages. The environment is cleared whether or not
 * it named this process. The inherited descriptor is returned only after it proves to be a
 * listening stream socket.
 */
#include "http/SocketActivation.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace market {

namespace {

constexpr int kFirstInheritedFd = 3;

// Accepts only a string that parses in full as a decimal long, so "12a", "" and a null pointer all
// fail.
bool ReadNumber(const char* text, long& value) {
    if (text == nullptr)
        return false;
    const std::string_view view(text);
    auto [ptr, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    return ec == std::errc() && ptr == view.data() + view.size();
}

} // namespace

int TakeInheritedListenSocket(std::string& error) {
    error.clear();
    long pid = 0;
    long count = 0;
    // The count is read only when LISTEN_PID names this process, so variables meant for another
    // process are ignored.
    const bool forUs = ReadNumber(std::getenv("LISTEN_PID"), pid) && pid == ::getpid() &&
                       ReadNumber(std::getenv("LISTEN_FDS"), count);
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    // A count of 0 or less means nothing was handed over, and error stays empty.
    if (!forUs || count <= 0)
        return -1;

    const int fd = kFirstInheritedFd;
    int type = 0;
    int listening = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) {
        error = "the inherited descriptor 3 is not a socket";
        return -1;
    }
    len = sizeof listening;
    // SO_ACCEPTCONN is nonzero only after listen(), which tells a listening socket from one
    // already connected.
    if (type != SOCK_STREAM || ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 ||
        !listening) {
        error = "the inherited descriptor 3 is not a listening stream socket "
                "(a per-connection socket unit is not supported; use Accept=no)";
        return -1;
    }
    // Further sockets are not ours to serve; programs started from here need none of them.
    for (long extra = 1; extra < count; ++extra)
        ::fcntl(static_cast<int>(fd + extra), F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

std::string LocalAddressText(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return {};
    char host[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
    }
    if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        // The brackets keep the address's own colons apart from the one before the port.
        std::string text = "[";
        text += host;
        text += "]:";
        text += std::to_string(ntohs(in6->sin6_port));
        return text;
    }
    if (addr.ss_family == AF_UNIX) {
        const auto* un = reinterpret_cast<const sockaddr_un*>(&addr);
        // The path length comes from what getsockname reported, and an unnamed socket leaves no
        // room and yields an empty string.
        const std::size_t room =
            len > offsetof(sockaddr_un, sun_path) ? len - offsetof(sockaddr_un, sun_path) : 0;
        return std::string(un->sun_path, ::strnlen(un->sun_path, room));
    }
    return {};
}

// A Unix socket, a failed lookup and an IP socket with no port yet all give 0.
int LocalPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
    return 0;
}

} // namespace market
