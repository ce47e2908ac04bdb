#include "app/InstanceGuard.h"

#include <QDir>
#include <QGuiApplication>
#include <QLockFile>
#include <QStandardPaths>
#include <memory>
#include <unistd.h>

namespace {

// One instance per user and desktop: the desktop is the X or Wayland display the program
// shows on. Processes on other displays, or of other users, do not count.
QString desktopName() {
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    QString name = QGuiApplication::platformName() + QLatin1Char('-') +
                   QString::fromLocal8Bit(display.isEmpty() ? QByteArray("default") : display);
    for (QChar& c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    }
    return name;
}

QString lockFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

std::unique_ptr<QLockFile>& heldLock() {
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

// The lock and the request channel share one name per user and desktop.
QString instanceBaseName() {
    return lockFolder() + QStringLiteral("/corvendi-%1-%2")
                              .arg(static_cast<qulonglong>(getuid()))
                              .arg(desktopName());
}

} // namespace

QString InstanceRequestChannel() {
    return instanceBaseName() + QStringLiteral(".socket");
}

bool FindPreviousInstance() {
    const QString path = instanceBaseName() + QStringLiteral(".lock");
    auto lock = std::make_unique<QLockFile>(path);
    // A live instance may hold its lock for days: only a dead owner makes a lock stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        heldLock() = std::move(lock);
        return false;
    }
    // Only a lock that a running instance holds means "found"; anything else lets us start.
    return lock->error() == QLockFile::LockFailedError;
}
