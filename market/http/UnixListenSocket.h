#pragma once

#include <sys/types.h>

#include <string>

namespace market {

// A listening Unix socket at Path for one user's service: the file is made with mode 0600 (its
// folder, made when missing, 0700), so only its owner may connect. A socket file that nobody
// answers on is left over from a service that ended without cleaning up, and is replaced; one
// that answers belongs to a running service, and is refused with a message in Error. Returns
// the socket (its descriptor non-blocking and close-on-exec), or fd -1 with Error set.
struct UnixSocketFile {
    int fd = -1;
    std::string path;
    dev_t device = 0; // the file bind made, to know it again at the end
    ino_t inode = 0;
};
UnixSocketFile ListenOnUnixSocket(const std::string& path, std::string& error);

// Removes the socket file when it is still the one bind made, so a service that ends never
// takes away the socket of a service started after it.
void RemoveOwnSocketFile(const UnixSocketFile& socket);

// True when the descriptor is a Unix-domain socket.
bool IsUnixSocket(int fd);

// True when the peer of the connected Unix socket Fd runs as the same user as this process.
bool PeerIsSameUser(int fd);

} // namespace market
