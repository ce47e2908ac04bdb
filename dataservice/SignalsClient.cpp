/*
 * Sends lists of terms to the data service in batches of kBatchTerms, one batch at a time, each on
 * a worker thread of its own. request splits the list and queues the batches. startNext takes the
 * first batch and runs the transport and Interpret on a QThread. When the thread finishes, a
 * handler on this object's thread emits answered or failed and starts the next batch. worker_ is
 * both the running thread and the busy mark, and queue_ is touched only on the owning thread.
 */
#include "dataservice/SignalsClient.h"

#include "dataservice/ServiceHosts.h"
#include "dataservice/ServiceRequest.h"
#include "dataservice/TermSignalsReader.h"
#include "log/LogCategories.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <memory>

namespace {

SignalsClient::Reply AskBundledService(const QByteArray& path, const QByteArray& body) {
    const ServiceHosts hosts = CurrentServiceHosts();
    // A service a build names by host answers no /corvendi/ path over TCP: nothing to ask.
    if (LocalSocketForHost(hosts, hosts.suggestion).isEmpty())
        return {};
    // The service's reply is copied into Reply field by field; a default Reply, as returned above,
    // counts as not answered.
    const ServiceReply reply = AskDataService(hosts, "POST", path, body);
    return {reply.answered, reply.status, reply.body};
}

// For example, the terms a and b give the compact body {"terms":["a","b"]}.
QByteArray RequestBody(const QStringList& terms) {
    return QJsonDocument(QJsonObject{{QStringLiteral("terms"), QJsonArray::fromStringList(terms)}})
        .toJson(QJsonDocument::Compact);
}

// The outcome of one batch, made on the worker thread and read on the caller's.
struct BatchOutcome {
    std::vector<TermSignalsData> signalsOfTerms;
    QString failure;
};

BatchOutcome Interpret(const SignalsClient::Reply& reply) {
    if (!reply.answered)
        return {{}, QStringLiteral("no data service answers")};
    // Only the first line of the first 200 bytes goes into the reason: status 503 with body
    // "busy\nmore" gives "the data service answered 503 busy". trimmed drops the trailing space
    // when the body is empty.
    if (reply.status != 200) {
        const QString line =
            QString::fromUtf8(reply.body.left(200)).section(QLatin1Char('\n'), 0, 0);
        return {{},
                QStringLiteral("the data service answered %1 %2")
                    .arg(reply.status)
                    .arg(line)
                    .trimmed()};
    }
    QString error;
    std::optional<std::vector<TermSignalsData>> list = ReadTermSignalsList(reply.body, &error);
    if (!list)
        return {{}, error};
    // An empty failure is how the caller's handler tells success apart.
    return {std::move(*list), {}};
}

} // namespace

SignalsClient::SignalsClient(QObject* parent) : SignalsClient(AskBundledService, parent) {}

SignalsClient::SignalsClient(Transport transport, QObject* parent)
    : QObject(parent), transport_(std::move(transport)) {}

SignalsClient::~SignalsClient() {
    // The request ends by its own time-outs; nobody awaits its answer any more.
    if (worker_) {
        // Disconnecting first keeps the finished handler, which uses this and calls startNext,
        // from running after destruction; wait blocks until the transport call returns.
        worker_->disconnect(this);
        worker_->wait();
        delete worker_;
    }
}

void SignalsClient::request(const QStringList& terms) {
    // For example, 1200 terms make batches of 500, 500 and 200.
    for (qsizetype at = 0; at < terms.size(); at += kBatchTerms)
        queue_.append(terms.mid(at, kBatchTerms));
    // While a batch runs, its finished handler starts the queued ones.
    if (!worker_)
        startNext();
}

void SignalsClient::startNext() {
    if (queue_.isEmpty())
        return;
    const QStringList terms = queue_.takeFirst();
    auto outcome = std::make_shared<BatchOutcome>();
    // The thread gets its own copies of terms and transport and never touches members; outcome is
    // shared with the handler, which reads it only after the thread has finished.
    worker_ = QThread::create([outcome, terms, transport = transport_] {
        *outcome = Interpret(transport(QByteArray(kPath), RequestBody(terms)));
    });
    connect(worker_, &QThread::finished, this, [this, outcome, terms] {
        // Deleted later, not at once, because this handler runs from that thread's own signal.
        worker_->deleteLater();
        worker_ = nullptr;
        if (outcome->failure.isEmpty()) {
            emit answered(terms, outcome->signalsOfTerms);
        } else {
            qCDebug(lcDownload) << "signals of" << terms.size()
                                << "terms not read:" << outcome->failure;
            emit failed(terms, outcome->failure);
        }
        startNext();
    });
    worker_->start();
}
