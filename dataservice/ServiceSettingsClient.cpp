/*
 * Turns the window's settings and credential requests into HTTP calls to the data service, runs
 * each on a global pool thread and reports the outcome as a signal on the client's thread. Each
 * public method picks a method, a path and a JSON body. send aims at the user's own bundled
 * service, while readStatus and clearCache go straight to CurrentServiceHosts(). sendTo pairs a
 * promise with a watcher parented to the client; answered maps a 200 reply to the matching signal
 * and anything else to failed. pending_ counts requests between sendTo and their watcher's
 * finished signal.
 */
#include "dataservice/ServiceSettingsClient.h"

#include "dataservice/BundledService.h"
#include "dataservice/ServiceHosts.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>

#include <memory>

namespace {

QByteArray Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray Segment(const QString& id) {
    // Percent-encoding keeps an id in one path segment: "a/b" becomes "a%2Fb".
    return QUrl::toPercentEncoding(id);
}

// Why a request got no useful answer, in the service's own words when it gave some.
QString FailureText(const ServiceReply& reply) {
    // Checked in this order: a start refusal, then no answer at all, then the JSON error field of
    // an answer, then the bare status.
    if (!reply.answered && !reply.refusal.isEmpty())
        return ServiceSettingsClient::tr("The data service refused to start: ") + reply.refusal;
    if (!reply.answered)
        return ServiceSettingsClient::noAnswer();
    const QString error =
        QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error")).toString();
    if (!error.isEmpty())
        return error;
    return ServiceSettingsClient::tr("The data service answered HTTP %1.").arg(reply.status);
}

// The settings and secrets are the user's own service's, whichever service a build sends its
// research to: a build that names its hosts still keeps them with the corvendi-market of the
// user, which reads them when it starts.
ServiceHosts OwnServiceHosts() {
    ServiceHosts hosts = CurrentServiceHosts();
    // With no socket, the build names its own hosts; these requests still go to the bundled
    // service through its socket.
    if (hosts.localSocket.isEmpty())
        hosts = {kBundledServiceHost, kBundledServiceHost, BundledServiceSocketPath()};
    return hosts;
}

} // namespace

QString ServiceSettingsView::path() const {
    return document_.value(QStringLiteral("path")).toString();
}

std::optional<QString> ServiceSettingsView::value(const QString& section,
                                                  const QString& key) const {
    const QJsonValue value =
        document_.value(QStringLiteral("settings")).toObject().value(section).toObject().value(key);
    // A number, a null, or a missing section or key all give nullopt.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString ServiceSettingsView::keptIn(const QString& provider, const QString& field) const {
    // Any missing level yields an empty object further along the chain, so the result is "" rather
    // than a failure.
    return document_.value(QStringLiteral("credentials"))
        .toObject()
        .value(provider)
        .toObject()
        .value(field)
        .toObject()
        .value(QStringLiteral("kept"))
        .toString();
}

bool ServiceSettingsView::isSet(const QString& provider, const QString& field) const {
    return !keptIn(provider, field).isEmpty();
}

ServiceSettingsClient::ServiceSettingsClient(QObject* parent) : QObject(parent) {}

QString ServiceSettingsClient::noAnswer() {
    return tr("The data service did not answer.");
}

// A request still on its way finishes on its pool thread; its answer goes nowhere once the
// watcher that was to report it is gone with this object.
ServiceSettingsClient::~ServiceSettingsClient() = default;

void ServiceSettingsClient::read() {
    send(Request::Read, "GET", "/corvendi/settings", {}, {});
}

void ServiceSettingsClient::change(const QJsonObject& changes) {
    send(Request::Change, "PUT", "/corvendi/settings",
         Compact(QJsonObject{{QStringLiteral("settings"), changes}}), {});
}

void ServiceSettingsClient::storeCredentials(const QString& provider, const QJsonObject& secrets) {
    send(Request::StoreCredentials, "PUT", "/corvendi/credentials/" + Segment(provider),
         Compact(secrets), provider);
}

void ServiceSettingsClient::removeCredentials(const QString& provider) {
    send(Request::RemoveCredentials, "DELETE", "/corvendi/credentials/" + Segment(provider), {},
         provider);
}

void ServiceSettingsClient::check(const QString& id, const QJsonObject& secrets,
                                  const QJsonObject& changes) {
    send(Request::Check, "POST", "/corvendi/check/" + Segment(id),
         Compact(QJsonObject{{QStringLiteral("credentials"), secrets},
                             {QStringLiteral("settings"), changes}}),
         id);
}

void ServiceSettingsClient::readStatus() {
    sendTo(CurrentServiceHosts(), Request::Status, "GET", "/corvendi/status", {}, {});
}

void ServiceSettingsClient::clearCache() {
    sendTo(CurrentServiceHosts(), Request::ClearCache, "POST", "/corvendi/clear-cache", {}, {});
}

// The hosts are read here, on the window's thread, where tests and the program set them.
void ServiceSettingsClient::send(Request request, const QByteArray& method, const QByteArray& path,
                                 const QByteArray& body, const QString& subject) {
    sendTo(OwnServiceHosts(), request, method, path, body, subject);
}

void ServiceSettingsClient::sendTo(const ServiceHosts& hosts, Request request,
                                   const QByteArray& method, const QByteArray& path,
                                   const QByteArray& body, const QString& subject) {
    auto promise = std::make_shared<QPromise<ServiceReply>>();
    // The watcher is parented to this client, so it and its connection go with it; a reply
    // arriving later is dropped.
    auto* watcher = new QFutureWatcher<ServiceReply>(this);
    // The slot runs on this object's thread; request and subject are copied so that the answer
    // knows what it was for.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request, subject] {
        --pending_;
        answered(request, subject, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(promise->future());
    ++pending_;
    // The promise is started before the task is queued, so the watcher sees a running future. The
    // task holds its own shared pointer and copies of every argument, so it outlives this call.
    promise->start();
    QThreadPool::globalInstance()->start([promise, hosts, method, path, body] {
        promise->addResult(AskDataService(hosts, method, path, body));
        promise->finish();
    });
}

void ServiceSettingsClient::answered(Request request, const QString& subject,
                                     const ServiceReply& reply) {
    // Only 200 succeeds: an answered 204 or 404 also goes to failed, with the service's error text
    // when it gave one.
    if (!reply.answered || reply.status != 200) {
        emit failed(request, FailureText(reply));
        return;
    }
    // A body that is not a JSON object parses to an empty object, so kept reads "" and ok reads
    // false.
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    switch (request) {
    case Request::Read:
        emit settingsRead(ServiceSettingsView(body));
        return;
    case Request::Change:
        emit settingsChanged();
        return;
    case Request::StoreCredentials:
        emit credentialsStored(subject, body.value(QStringLiteral("kept")).toString());
        return;
    case Request::RemoveCredentials:
        emit credentialsRemoved(subject);
        return;
    case Request::Check:
        emit checked(subject, body.value(QStringLiteral("ok")).toBool(),
                     body.value(QStringLiteral("line")).toString());
        return;
    case Request::Status:
        // The status document is passed on as raw bytes, unparsed.
        emit statusRead(reply.body);
        return;
    case Request::ClearCache:
        emit cacheCleared();
        return;
    }
}
