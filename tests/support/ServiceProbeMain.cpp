// service_probe: one program instance's way to the bundled service, for the tests that need
// several processes and users. It links the program's core alone, so it reaches the service
// exactly as the program does, starting it beside itself when nothing answers.
//   service_probe fetch            the suggestion page for "learn" by the built-in road
//   service_probe fetch-via PATH   the same through the socket PATH, starting nothing
//   service_probe connect PATH     whether a connection to PATH is accepted
// Prints "bytes=N pid=P" (P: the process serving the socket, 0 when unknown) or
// "connected" / "refused: <reason>".
#include "dataservice/BundledService.h"
#include "dataservice/ServiceHosts.h"
#include "research/DownloadPage.h"

#include <QCoreApplication>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QByteArray kSuggestionUrl = QByteArray("http://") + kBundledServiceHost +
                                  "/d/searchinventory/suggestion/?term=learn&mkt=us&lang=en_US";

int Connect(const QByteArray& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

long ServingPid(const QByteArray& path) {
    const int fd = Connect(path);
    if (fd < 0)
        return 0;
    ucred peer{};
    socklen_t len = sizeof peer;
    const long pid = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 ? peer.pid : 0;
    ::close(fd);
    return pid;
}

int Fetch() {
    QByteArray page;
    DownloadPage(kSuggestionUrl, page, 80);
    std::printf("bytes=%lld pid=%ld\n", static_cast<long long>(page.size()),
                ServingPid(CurrentServiceHosts().localSocket));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const QByteArray path = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    if (mode == "fetch")
        return Fetch();
    if (mode == "fetch-via" && !path.isEmpty()) {
        CurrentServiceHosts() = {kBundledServiceHost, kBundledServiceHost, path};
        CurrentBundledServiceLaunch().program.clear();
        return Fetch();
    }
    if (mode == "connect" && !path.isEmpty()) {
        const int fd = Connect(path);
        if (fd < 0) {
            std::printf("refused: %s\n", std::strerror(errno));
            return 0;
        }
        ::close(fd);
        std::printf("connected\n");
        return 0;
    }
    std::fprintf(stderr, "usage: service_probe fetch | fetch-via PATH | connect PATH\n");
    return 2;
}
