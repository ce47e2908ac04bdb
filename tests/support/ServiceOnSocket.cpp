/*
 * Finds the process behind a Unix socket through its peer credentials, ends it by signal, and
 * points this test process at a service home of its own. ServiceProcessOn connects once and asks
 * the kernel for the peer's pid. EndServiceOn signals that pid, then polls until the socket stops
 * answering or the wait runs out.
 */
#include "support/ServiceOnSocket.h"

#include "dataservice/BundledService.h"
#include "dataservice/ServiceHosts.h"

#include <QDir>
#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

pid_t ServiceProcessOn(const QByteArray& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed sun_path keeps a terminating zero only if the path is shorter than it; an empty
    // or too long path returns 0 without connecting.
    if (socketPath.isEmpty() ||
        static_cast<std::size_t>(socketPath.size()) >= sizeof address.sun_path)
        return 0;
    std::memcpy(address.sun_path, socketPath.constData(),
                static_cast<std::size_t>(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    ucred peer{};
    socklen_t length = sizeof peer;
    pid_t pid = 0;
    // pid stays 0 when nothing accepts the connection or its credentials cannot be read.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
        pid = peer.pid;
    ::close(fd);
    return pid;
}

bool EndServiceOn(const QByteArray& socketPath, std::chrono::milliseconds wait) {
    if (const pid_t pid = ServiceProcessOn(socketPath); pid > 0)
        ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (ServiceAnswersOn(socketPath)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Rechecks every 20 ms, so a 10 s wait allows about 500 checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

QString UseScratchServiceHome(const QString& home) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The runtime folder too: a build that names its hosts keeps its settings with the user's
    // own service there, which must be this test's and never the user's.
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime + QStringLiteral("/corvendi"));
    // Owner-only access (0700) for the runtime folder.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // Read only after XDG_RUNTIME_DIR is set, so the path falls under Home/runtime, e.g.
    // Home/runtime/corvendi/market.sock.
    const QByteArray socket = BundledServiceSocketPath();
    CurrentServiceHosts() = {kBundledServiceHost, kBundledServiceHost, socket};
    return QFile::decodeName(socket);
}
