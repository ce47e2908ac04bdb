#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;

// Connects a Google Ads account the way Google wants installed programs to: OAuth 2.0 with the
// user's browser. The browser shows Google's consent page and brings its answer back to a
// listener on 127.0.0.1 that lives only for this sign-in; the code it carries is exchanged for a
// refresh token, which the data service later trades for short-lived access tokens. PKCE ties
// that exchange to this process, so a code seen by anything else is worthless.
//
// Each sign-in ends exactly once: succeeded with the refresh token, or failed with a reason
// fit to show (never a token, a code or the client secret). cancel() ends it silently.
class GoogleAdsSignIn : public QObject {
    Q_OBJECT

public:
    struct Client {
        QString id;     // the OAuth client of the user's Google Cloud project
        QString secret; // Google does not count it as secret for installed programs
        QUrl authorizationUrl = QUrl(QString::fromLatin1(kGoogleAuthorizationUrl));
        QUrl tokenUrl = QUrl(QString::fromLatin1(kGoogleTokenUrl));
    };

    static constexpr const char* kGoogleAuthorizationUrl =
        "https://accounts.google.com/o/oauth2/v2/auth";
    static constexpr const char* kGoogleTokenUrl = "https://oauth2.googleapis.com/token";
    static constexpr const char* kScope = "https://www.googleapis.com/auth/adwords";
    // Long enough to choose an account and read the consent page; a browser left open on it
    // must not keep the port open for ever.
    static constexpr std::chrono::minutes kDefaultTimeout{3};

    explicit GoogleAdsSignIn(QObject* parent = nullptr);
    ~GoogleAdsSignIn() override;

    // Abandons a sign-in in progress, then opens the browser at Google's consent page.
    void start(const Client& client);
    // Ends a sign-in in progress without a signal: its port closes, a late answer finds no one.
    void cancel();
    bool running() const { return flow_ != nullptr; }

    // Shows a page in the user's browser; false when no browser could be started.
    std::function<bool(const QUrl&)> openBrowser;
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

signals:
    void succeeded(const QString& refreshToken);
    void failed(const QString& reason);

private:
    void browserAnswered(const QVariantMap& answer);
    void tokenReplyFinished(QNetworkReply* reply);
    void granted();
    void fail(const QString& reason);
    void end();

    QNetworkAccessManager* network_ = nullptr;
    // Both live for one sign-in; end() lets them go.
    QOAuth2AuthorizationCodeFlow* flow_ = nullptr;
    QOAuthHttpServerReplyHandler* listener_ = nullptr;
    QTimer deadline_;
    std::chrono::milliseconds timeout_ = kDefaultTimeout;
    quint64 attempt_ = 0; // tells a sign-in from the ones before it
    QString expectedState_;
    QUrl tokenUrl_;
};
