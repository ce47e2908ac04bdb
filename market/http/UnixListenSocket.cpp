#include "http/UnixListenSocket.h"

#include "FdGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace market {

namespace {

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string ParentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A service answers when a connection to the socket file is accepted.
bool SomeoneListens(const sockaddr_un& addr) {
    FdGuard probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.get() < 0)
        return false;
    return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

// The folder is the user's own: made 0700, or narrowed to 0700 when an older one of theirs is
// wider. A folder of someone else's is left as it is; the socket's own mode still holds.
bool MakeFolder(const std::string& folder, std::string& error) {
    if (::mkdir(folder.c_str(), 0700) == 0)
        return true;
    struct stat existing {};
    if (errno != EEXIST || ::stat(folder.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode)) {
        error = SystemError("cannot make the folder " + folder);
        return false;
    }
    if (existing.st_uid == ::getuid() && (existing.st_mode & 077) != 0)
        ::chmod(folder.c_str(), 0700);
    return true;
}

} // namespace

UnixSocketFile ListenOnUnixSocket(const std::string& path, std::string& error) {
    error.clear();
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) {
        error = "the socket path must have 1 to " + std::to_string(sizeof addr.sun_path - 1) +
                " bytes: " + path;
        return {};
    }
    if (!MakeFolder(ParentFolder(path), error))
        return {};

    // Two services started at once must not both find the place free, nor one remove the
    // socket the other has just bound: the check, the removal and the bind happen under a lock.
    const std::string lockPath = path + ".lock";
    FdGuard lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX) != 0) {
        error = SystemError("cannot lock " + lockPath);
        return {};
    }

    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            error = path + " exists and is not a socket; remove it or name another path";
            return {};
        }
        if (SomeoneListens(addr)) {
            error = "another corvendi-market already serves " + path;
            return {};
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = SystemError("cannot remove the stale socket " + path);
            return {};
        }
    }

    FdGuard fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        error = SystemError("cannot make a socket");
        return {};
    }
    // The file is born 0600: there is no moment at which another user could connect.
    const mode_t oldMask = ::umask(0177);
    const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::umask(oldMask);
    if (bound != 0) {
        error = SystemError("cannot bind " + path);
        return {};
    }
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), SOMAXCONN) != 0) {
        error = SystemError("cannot listen on " + path);
        ::unlink(path.c_str());
        return {};
    }
    UnixSocketFile made;
    made.path = path;
    struct stat file {};
    if (::lstat(path.c_str(), &file) == 0) {
        made.device = file.st_dev;
        made.inode = file.st_ino;
    }
    made.fd = fd.release();
    return made;
}

void RemoveOwnSocketFile(const UnixSocketFile& socket) {
    struct stat onDisk {};
    if (socket.path.empty() || ::lstat(socket.path.c_str(), &onDisk) != 0)
        return;
    if (onDisk.st_dev == socket.device && onDisk.st_ino == socket.inode)
        ::unlink(socket.path.c_str());
}

bool IsUnixSocket(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
           addr.ss_family == AF_UNIX;
}

bool PeerIsSameUser(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
}

} // namespace market
