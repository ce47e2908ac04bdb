#pragma once

#include "dataservice/ServiceRequest.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

// The data service's settings as it reports them: market.conf's keys and, for each provider's
// secrets, whether each is set and where the service keeps it. Never a secret.
class ServiceSettingsView {
public:
    ServiceSettingsView() = default;
    explicit ServiceSettingsView(QJsonObject document) : document_(std::move(document)) {}

    // The path of market.conf.
    QString path() const;
    // Key's value in Section as written; nullopt when it is not set.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Whether Provider's secret Field is set: "keyring", "file" or "environment" when it is,
    // "" when it is not.
    QString keptIn(const QString& provider, const QString& field) const;
    bool isSet(const QString& provider, const QString& field) const;

private:
    QJsonObject document_;
};

Q_DECLARE_METATYPE(ServiceSettingsView)

// What the window asks of the data service about its settings and secrets, answered with
// signals: the service owns market.conf and the credentials, and this object is the window's
// one way to them. Each request runs on a thread of the pool and reports on this object's
// thread; nothing waits in an event loop of its own, and nothing is started but the service.
class ServiceSettingsClient : public QObject {
    Q_OBJECT

public:
    enum class Request {
        Read,
        Change,
        StoreCredentials,
        RemoveCredentials,
        Check,
        Status,
        ClearCache
    };
    Q_ENUM(Request)

    explicit ServiceSettingsClient(QObject* parent = nullptr);
    ~ServiceSettingsClient() override;

    // Answers with settingsRead.
    void read();
    // Sets each key of Changes ({"section": {"key": "value" or null}}), null removing it; the
    // service writes market.conf and applies it. Answers with settingsChanged.
    void change(const QJsonObject& changes);
    // Stores Provider's secrets ({"field": "value"}, an empty value removing that one).
    void storeCredentials(const QString& provider, const QJsonObject& secrets);
    void removeCredentials(const QString& provider);
    // One cheap call to provider Id with the stored secrets and settings, those given winning
    // for this check alone: Secrets as for storeCredentials, Changes as for change.
    void check(const QString& id, const QJsonObject& secrets = {}, const QJsonObject& changes = {});

    // The service's status (its files, spending and prices) from the service the research
    // asks; answers with statusRead.
    void readStatus();
    // Empties the cache of the service the research asks; answers with cacheCleared.
    void clearCache();

    // The reason failed gives when no service answered at all (and none refused to start).
    static QString noAnswer();

    // Requests sent and not yet answered.
    int pending() const { return pending_; }

signals:
    void settingsRead(const ServiceSettingsView& settings);
    void settingsChanged();
    // KeptIn: "keyring" or "file".
    void credentialsStored(const QString& provider, const QString& keptIn);
    void credentialsRemoved(const QString& provider);
    // Line: what `corvendi-market --check=<id>` prints, cost included.
    void checked(const QString& id, bool ok, const QString& line);
    // Status: the service's JSON status document.
    void statusRead(const QByteArray& status);
    void cacheCleared();
    // The request was refused or went unanswered: Error says why (the service's own words when
    // it answered, naming the file's line and key for a refused change).
    void failed(ServiceSettingsClient::Request request, const QString& error);

private:
    void send(Request request, const QByteArray& method, const QByteArray& path,
              const QByteArray& body, const QString& subject);
    void sendTo(const ServiceHosts& hosts, Request request, const QByteArray& method,
                const QByteArray& path, const QByteArray& body, const QString& subject);
    void answered(Request request, const QString& subject, const ServiceReply& reply);

    int pending_ = 0;
};
