#pragma once

#include "dataservice/TermSignalsData.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

class QThread;

// Asks the bundled data service for the signals of terms (POST /corvendi/signals), a batch at a
// time on a thread of its own: the caller never waits, and no event loop runs inside a call.
// Each batch's answer comes back as a signal on the caller's thread. Requests queue and go out
// one after another, in the order asked. The service answers from its cache only, so asking
// costs nothing at any provider.
class SignalsClient : public QObject {
    Q_OBJECT

public:
    // What carries one request: the body of the POST in, the service's answer out. The default
    // goes to the bundled service's socket; tests give their own.
    struct Reply {
        bool answered = false;
        long status = 0;
        QByteArray body;
    };
    using Transport = std::function<Reply(const QByteArray& path, const QByteArray& body)>;

    explicit SignalsClient(QObject* parent = nullptr);
    SignalsClient(Transport transport, QObject* parent = nullptr);
    ~SignalsClient() override;

    // Asks for the terms' signals. Terms are sent as UTF-8; a long list goes in several batches.
    void request(const QStringList& terms);
    bool busy() const { return worker_ != nullptr || !queue_.isEmpty(); }

    // Terms in one request: well under the service's limit, and answers that stay small.
    static constexpr int kBatchTerms = 500;
    // The program asks its one market, as its suggestion requests do.
    static constexpr char kPath[] = "/corvendi/signals?mkt=us&lang=en_US";

signals:
    // Terms are those asked, SignalsOfTerms what the service answered for them, in that order.
    void answered(const QStringList& terms, const std::vector<TermSignalsData>& signalsOfTerms);
    // Why a batch got no signals (no service, an error status, an unreadable answer).
    void failed(const QStringList& terms, const QString& reason);

private:
    void startNext();

    Transport transport_;
    QList<QStringList> queue_;
    QThread* worker_ = nullptr;
};
