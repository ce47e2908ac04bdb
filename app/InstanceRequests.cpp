#include "app/InstanceRequests.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

constexpr quint32 kMagic = 0x43564431; // "CVD1"
// A request is a path and a token: far below this. Anything larger is not ours.
constexpr qint64 kLargestRequest = 64 * 1024;
// A connection that sends nothing whole within this time is dropped.
constexpr int kConnectionMs = 5000;
constexpr int kRetryMs = 50;

} // namespace

QByteArray EncodeInstanceRequest(const InstanceRequest& request) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << request.fileToOpen << request.activationToken;
    QByteArray framed;
    QDataStream frame(&framed, QIODevice::WriteOnly);
    frame << static_cast<quint32>(body.size());
    return framed + body;
}

std::optional<InstanceRequest> DecodeInstanceRequest(const QByteArray& bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 size = 0;
    quint32 magic = 0;
    in >> size;
    if (size != static_cast<quint32>(bytes.size() - 4))
        return std::nullopt;
    InstanceRequest request;
    in >> magic >> request.fileToOpen >> request.activationToken;
    if (in.status() != QDataStream::Ok || magic != kMagic || !in.atEnd())
        return std::nullopt;
    return request;
}

bool SendInstanceRequest(const QString& channel, const InstanceRequest& request, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The instance takes its lock a moment before it listens: a start in between retries.
    for (;;) {
        socket.connectToServer(channel);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kRetryMs);
    }
    socket.write(EncodeInstanceRequest(request));
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() ||
            !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

InstanceRequest RequestOfThisStart(const QString& fileToOpen) {
    InstanceRequest request;
    if (!fileToOpen.isEmpty())
        request.fileToOpen = QFileInfo(fileToOpen).absoluteFilePath();
    request.activationToken = qgetenv("XDG_ACTIVATION_TOKEN");
    return request;
}

void BringWindowToFront(QWidget* window, const QByteArray& activationToken) {
    // A Wayland compositor lets a window take the focus only with the token it gave the
    // starting process; Qt hands on the one it finds here when it activates a window.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

InstanceRequestServer::InstanceRequestServer(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceRequestServer::takeConnection);
}

InstanceRequestServer::~InstanceRequestServer() = default;

bool InstanceRequestServer::listen(const QString& channel) {
    if (server_->listen(channel))
        return true;
    if (server_->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalServer::removeServer(channel);
    return server_->listen(channel);
}

void InstanceRequestServer::takeConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(kConnectionMs, socket, [socket] { socket->abort(); });
        readFrom(socket); // what arrived before the connection was taken
    }
}

void InstanceRequestServer::readFrom(QLocalSocket* socket) {
    if (socket->bytesAvailable() < 4)
        return;
    QDataStream peek(socket->peek(4));
    quint32 size = 0;
    peek >> size;
    if (size > kLargestRequest) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(size))
        return;
    const std::optional<InstanceRequest> request =
        DecodeInstanceRequest(socket->read(4 + static_cast<qint64>(size)));
    socket->abort(); // one request per connection
    if (request)
        emit requested(*request);
}
