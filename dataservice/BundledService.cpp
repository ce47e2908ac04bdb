#include "dataservice/BundledService.h"

#include "log/LogCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

// A service this program starts ends after ten idle minutes; the next request starts another.
constexpr int kIdleExitSeconds = 600;
constexpr std::chrono::milliseconds kPollInterval{20};

} // namespace

QString ServiceProgramPath() {
    if (QCoreApplication::instance() != nullptr) {
        const QString beside =
            QCoreApplication::applicationDirPath() + QStringLiteral("/corvendi-market");
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStandardPaths::findExecutable(QStringLiteral("corvendi-market"));
}

namespace {

bool StartService(const QString& program, const QByteArray& socketPath) {
    // Its own session, no terminal, and none of the program's output channels: a service
    // that outlives the program must not hold a pipe that someone waits on.
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--socket"), QFile::decodeName(socketPath),
                          QStringLiteral("--idle-exit"), QString::number(kIdleExitSeconds)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

QByteArray BundledServiceSocketPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QFile::encodeName(QDir(runtime).filePath(QStringLiteral("corvendi/market.sock")));
}

bool ServiceAnswersOn(const QByteArray& socketPath) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.isEmpty() || static_cast<std::size_t>(socketPath.size()) >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, socketPath.constData(), static_cast<std::size_t>(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return answers;
}

BundledServiceLaunch& CurrentBundledServiceLaunch() {
    static BundledServiceLaunch launch{ServiceProgramPath()};
    return launch;
}

bool EnsureBundledService(const QByteArray& socketPath) {
    if (ServiceAnswersOn(socketPath))
        return true;
    const BundledServiceLaunch launch = CurrentBundledServiceLaunch();
    if (launch.program.isEmpty()) {
        qCDebug(lcDownload) << "no data service answers on" << socketPath
                            << "and none is to be started";
        return false;
    }
    if (!StartService(launch.program, socketPath)) {
        qCDebug(lcDownload) << "cannot start" << launch.program;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + launch.wait;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
        if (ServiceAnswersOn(socketPath))
            return true;
    }
    qCDebug(lcDownload) << launch.program << "started, but nothing answers on" << socketPath;
    return false;
}
