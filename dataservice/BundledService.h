#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// The data service that comes with the program, corvendi-market: one per user, on a Unix socket
// in the user's runtime folder, which only that user can reach. A systemd user socket usually
// starts it; where none does (no user session, the unit disabled), the program starts it itself.

// "$XDG_RUNTIME_DIR/corvendi/market.sock" (the platform's runtime folder when the variable is
// unset).
QByteArray BundledServiceSocketPath();

// True when a connection to the socket is accepted.
bool ServiceAnswersOn(const QByteArray& socketPath);

// corvendi-market beside the program, else the one on PATH; empty when there is none.
QString ServiceProgramPath();

// What the program starts when nothing answers: the program's path and how long to wait for
// its socket. The path defaults to corvendi-market beside the program, else the one on PATH;
// empty means never start one (tests that want no service set that).
struct BundledServiceLaunch {
    QString program;
    std::chrono::milliseconds wait{2000};
};
BundledServiceLaunch& CurrentBundledServiceLaunch();

// Makes sure a service answers on the socket: when none does, starts
// "corvendi-market --socket PATH --idle-exit 600", detached, its standard error going to
// BundledServiceLogPath, and waits for the socket up to the launch's wait. True when a service
// answers at the end. Blocks the calling thread meanwhile; the program calls it on the
// transfer thread.
bool EnsureBundledService(const QByteArray& socketPath);

// "market.log" beside the socket: what the service the program started last wrote on its
// standard error, kept so that a refusal to start can be shown.
QString BundledServiceLogPath(const QByteArray& socketPath);

// Why the service the program started last refused to start, in its own words
// ("corvendi-market: /home/me/.config/corvendi/market.conf, line 3: unknown key ..."); empty
// once one answered, or when none was started.
QString BundledServiceRefusal();
