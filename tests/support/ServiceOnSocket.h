#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <chrono>

// The data service a program starts for itself runs detached, so a test that drives the program
// knows the service only by its socket. The socket names the process that listens on it (its
// peer credentials), which lets the test end the service rather than leave it for its idle time.

// The id of the process listening on the Unix socket at SocketPath; 0 when none answers.
pid_t ServiceProcessOn(const QByteArray& socketPath);

// Ends the process listening on SocketPath with SIGTERM and waits up to Wait for the socket to
// stop answering. True when nothing answers there at the end.
bool EndServiceOn(const QByteArray& socketPath,
                  std::chrono::milliseconds wait = std::chrono::seconds(10));

// Points this test process at a data service of its own under Home: configuration in
// Home/config, no session bus (so credentials go to the 0600 file rather than a keyring), the
// runtime folder Home/runtime, and the bundled service on its socket there, whose path is
// returned.
QString UseScratchServiceHome(const QString& home);
