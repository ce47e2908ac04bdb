#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;
class QWidget;

// What a later start of the program on the same desktop asks of the instance that runs: come to
// the front, and open the results file named on its command line, if any.
struct InstanceRequest {
    QString fileToOpen;         // absolute, or empty
    QByteArray activationToken; // the desktop's permission to take the focus, or empty

    bool operator==(const InstanceRequest&) const = default;
};

// The bytes of a request on the channel, and back. Anything that is not a whole request of
// this program's form gives nullopt.
QByteArray EncodeInstanceRequest(const InstanceRequest& request);
std::optional<InstanceRequest> DecodeInstanceRequest(const QByteArray& bytes);

// Hands a request to the instance that listens on the named channel. Waits at most about
// TimeoutMs, also for an instance that holds the lock but is not listening yet; false when the
// request could not be handed over.
bool SendInstanceRequest(const QString& channel, const InstanceRequest& request,
                         int timeoutMs = 2000);

// The request of this start: the permission to take the focus that the desktop gave it.
InstanceRequest RequestOfThisStart(const QString& fileToOpen);

// Shows a window in front of the others: restored when it was minimised, raised, activated.
void BringWindowToFront(QWidget* window, const QByteArray& activationToken);

// The running instance's end of the channel: one request per connection, a bounded size and
// time for each, and every other connection closed without a word.
class InstanceRequestServer : public QObject {
    Q_OBJECT

public:
    explicit InstanceRequestServer(QObject* parent = nullptr);
    ~InstanceRequestServer() override;

    // Listens on the channel; a socket left by an instance that died is replaced, as only the
    // holder of the instance lock listens.
    bool listen(const QString& channel);

signals:
    void requested(const InstanceRequest& request);

private:
    void takeConnection();
    void readFrom(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
};
