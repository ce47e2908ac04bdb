#pragma once

#include <string>

namespace market {

// The listening socket a service manager handed over, by the convention systemd uses: LISTEN_PID
// names this process, LISTEN_FDS counts the sockets, and the first is file descriptor 3. The
// variables are removed afterwards so that nothing started from here takes them for its own.
// Returns the descriptor, or -1 when none was handed over (Error empty) or the one handed over
// cannot serve (Error says why).
int TakeInheritedListenSocket(std::string& error);

// "127.0.0.1:8380" or "[::1]:8380" for a bound socket, the path of a Unix socket; empty when it
// has no such address.
std::string LocalAddressText(int fd);

// The port a socket is bound to, or 0.
int LocalPort(int fd);

} // namespace market
