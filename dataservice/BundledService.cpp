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
#include <mutex>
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

// The refusal of the last service started here; guarded, as every transfer thread may start one.
std::mutex& RefusalMutex() {
    static std::mutex mutex;
    return mutex;
}
QString& Refusal() {
    static QString refusal;
    return refusal;
}

void SetRefusal(const QString& text) {
    std::lock_guard lock(RefusalMutex());
    Refusal() = text;
}

// The last line the service wrote about itself before it ended: its reason to refuse.
QString RefusalIn(const QString& logPath) {
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = log.read(64 * 1024);
    QString last;
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith("corvendi-market: "))
            last = QString::fromUtf8(line.trimmed());
    return last;
}

bool StartService(const QString& program, const QByteArray& socketPath) {
    // Its own session, no terminal, and none of the program's output channels: a service
    // that outlives the program must not hold a pipe that someone waits on. Its standard error
    // goes to a file in its own private folder, made as the service would make it.
    const QString folder = QFileInfo(QFile::decodeName(socketPath)).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--socket"), QFile::decodeName(socketPath),
                          QStringLiteral("--idle-exit"), QString::number(kIdleExitSeconds)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(BundledServiceLogPath(socketPath));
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

QString BundledServiceLogPath(const QByteArray& socketPath) {
    return QFileInfo(QFile::decodeName(socketPath)).absolutePath() + QStringLiteral("/market.log");
}

QString BundledServiceRefusal() {
    std::lock_guard lock(RefusalMutex());
    return Refusal();
}

bool EnsureBundledService(const QByteArray& socketPath) {
    if (ServiceAnswersOn(socketPath)) {
        SetRefusal({});
        return true;
    }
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
        if (ServiceAnswersOn(socketPath)) {
            SetRefusal({});
            return true;
        }
    }
    qCDebug(lcDownload) << launch.program << "started, but nothing answers on" << socketPath;
    SetRefusal(RefusalIn(BundledServiceLogPath(socketPath)));
    return false;
}
