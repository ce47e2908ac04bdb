#include "dataservice/GoogleAdsSignIn.h"

#include "log/LogCategories.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>

#include <array>

namespace {

// The page the browser shows once Google has sent it back here, whatever the answer was.
const char* const kAnsweredPage =
    "Corvendi has Google's answer. You can close this page and go back to Corvendi.";

// The listener stays a moment after a sign-in ends, so the browser still gets that page.
constexpr int kListenerGraceMs = 2'000;

QByteArray Base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// 256 random bits, 43 characters of the unreserved set, as PKCE asks.
QByteArray NewCodeVerifier() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->generate(words.begin(), words.end());
    return Base64Url(QByteArray(reinterpret_cast<const char*>(words.data()),
                                static_cast<qsizetype>(words.size() * sizeof(quint32))));
}

// Text percent-encoded any number of times, decoded.
QString Decoded(QString text) {
    for (int round = 0; round < 4 && text.contains(QLatin1Char('%')); ++round)
        text = QUrl::fromPercentEncoding(text.toLatin1());
    return text;
}

bool IsWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// An error code or description from the other side, cut to printable ASCII and a short length:
// it goes into a message in the window.
QString Printable(const QString& text, int limit) {
    QString kept;
    for (const QChar c : text) {
        if (kept.size() >= limit)
            break;
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            kept.append(c);
    }
    return kept.trimmed();
}

// A token as OAuth bearer tokens are written (RFC 6750): letters, digits and "-._~+/", then any
// '=' padding. The refresh token is kept in the credentials and later sent by the data
// service: a line break in it would add lines to the credentials file or a request's headers.
bool IsTokenText(const QString& token) {
    qsizetype body = 0;
    while (body < token.size()) {
        const char16_t c = token[body].unicode();
        const bool allowed = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                             (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_' ||
                             c == u'~' || c == u'+' || c == u'/';
        if (!allowed)
            break;
        ++body;
    }
    for (qsizetype i = body; i < token.size(); ++i) {
        if (token[i] != u'=')
            return false;
    }
    return body > 0;
}

QString Duration(std::chrono::milliseconds span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
    if (seconds >= 60 && seconds % 60 == 0)
        return seconds == 60 ? QStringLiteral("1 minute")
                             : QStringLiteral("%1 minutes").arg(seconds / 60);
    return QStringLiteral("%1 s").arg(qMax<qint64>(seconds, 1));
}

// "invalid_grant: Bad Request", from the token endpoint's error answer.
QString TokenError(const QByteArray& body) {
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QString code = Printable(answer.value(QLatin1String("error")).toString(), 40);
    const QString description =
        Printable(answer.value(QLatin1String("error_description")).toString(), 120);
    if (code.isEmpty())
        return {};
    return description.isEmpty() ? code : code + QStringLiteral(": ") + description;
}

} // namespace

GoogleAdsSignIn::GoogleAdsSignIn(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {
    // Qt's own sign-in warnings may quote a token endpoint's answer, tokens and all, when it is
    // not JSON; this class names every failure itself. QT_LOGGING_RULES still turns them on.
    static const bool quietened = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.networkauth*=false"));
        return true;
    }();
    (void)quietened;
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no answer came from the browser within %1").arg(Duration(timeout_)));
    });
    // Qt's flow only logs a refused token request; its reply is read here to say why.
    connect(network_, &QNetworkAccessManager::finished, this, &GoogleAdsSignIn::tokenReplyFinished);
}

GoogleAdsSignIn::~GoogleAdsSignIn() = default;

void GoogleAdsSignIn::start(const Client& client) {
    cancel();
    if (client.id.trimmed().isEmpty()) {
        fail(QStringLiteral("no OAuth client id"));
        return;
    }
    if (!IsWebAddress(client.authorizationUrl) || !IsWebAddress(client.tokenUrl)) {
        fail(QStringLiteral("the [google_ads] auth_url or token_url is not a web address"));
        return;
    }
    // Only this machine may answer: Google's redirect goes to 127.0.0.1 at this port.
    auto* listener =
        new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), 0, this);
    if (!listener->isListening()) {
        delete listener;
        fail(QStringLiteral("no port could be opened on 127.0.0.1"));
        return;
    }
    listener->setCallbackText(QString::fromLatin1(kAnsweredPage));

    auto* flow = new QOAuth2AuthorizationCodeFlow(network_, this);
    flow->setClientIdentifier(client.id.trimmed());
    flow->setAuthorizationUrl(client.authorizationUrl);
    flow->setAccessTokenUrl(client.tokenUrl);
    flow->setScope(QString::fromLatin1(kScope));
    flow->setReplyHandler(listener);

    // Offline access with a fresh consent is what makes Google send a refresh token every
    // time, not only at the first consent. The secret goes in here, encoded like the values Qt
    // encodes itself, rather than as Qt's shared key, which Qt sends as it stands: a '+' or an
    // '&' in it would reach Google as something else.
    const QString verifier = QString::fromLatin1(NewCodeVerifier());
    const QString challenge = QString::fromLatin1(
        Base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
    const QString secret = QString::fromLatin1(QUrl::toPercentEncoding(client.secret));
    flow->setModifyParametersFunction(
        [verifier, challenge, secret](QAbstractOAuth::Stage stage,
                                      QMultiMap<QString, QVariant>* parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->insert(QStringLiteral("access_type"), QStringLiteral("offline"));
                parameters->insert(QStringLiteral("prompt"), QStringLiteral("consent"));
                parameters->insert(QStringLiteral("code_challenge"), challenge);
                parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                // Google's codes hold a '/', which comes back as %2F; Qt passes the code on
                // still encoded and encodes it again, so Google would see "%2F" and refuse it.
                // A code is plain ASCII without '%', so decoding until none is left is safe.
                const QString code = Decoded(parameters->value(QStringLiteral("code")).toString());
                parameters->remove(QStringLiteral("code"));
                parameters->insert(QStringLiteral("code"),
                                   QString::fromLatin1(QUrl::toPercentEncoding(code)));
                if (!secret.isEmpty())
                    parameters->insert(QStringLiteral("client_secret"), secret);
                parameters->insert(QStringLiteral("code_verifier"), verifier);
            }
        });

    connect(flow, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl& url) {
        if (!openBrowser || !openBrowser(url))
            fail(QStringLiteral("the browser could not be opened"));
    });
    connect(flow, &QAbstractOAuth::granted, this, &GoogleAdsSignIn::granted);
    connect(listener, &QAbstractOAuthReplyHandler::callbackReceived, this,
            &GoogleAdsSignIn::browserAnswered);

    ++attempt_;
    flow_ = flow;
    listener_ = listener;
    tokenUrl_ = client.tokenUrl;
    expectedState_ = flow->state();
    deadline_.start(timeout_);
    flow->grant();
}

void GoogleAdsSignIn::cancel() {
    end();
}

// Qt goes on to exchange a code itself; a refusal (the user pressed Cancel on the consent
// page) only reaches its log, so it is caught here. Requests to the port that are not this
// sign-in's answer (a favicon, another page's guess) are ignored, as Qt ignores them.
void GoogleAdsSignIn::browserAnswered(const QVariantMap& answer) {
    if (!flow_ || answer.value(QStringLiteral("state")).toString() != expectedState_)
        return;
    const QString error = answer.value(QStringLiteral("error")).toString();
    if (error == QLatin1String("access_denied"))
        fail(QStringLiteral("access was denied in the browser"));
    else if (!error.isEmpty())
        fail(QStringLiteral("Google answered %1").arg(Printable(error, 40)));
    else if (answer.value(QStringLiteral("code")).toString().isEmpty())
        fail(QStringLiteral("Google's answer held no authorisation code"));
}

// Runs before Qt's own reading of the same reply, which takes over only a successful one.
void GoogleAdsSignIn::tokenReplyFinished(QNetworkReply* reply) {
    if (!flow_ || reply->url() != tokenUrl_)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        fail(QStringLiteral("Google's token endpoint could not be reached (%1)")
                 .arg(Printable(reply->errorString(), 160)));
        return;
    }
    if (status >= 300 || reply->error() != QNetworkReply::NoError) {
        const QString why = TokenError(reply->readAll());
        fail(QStringLiteral("Google's token endpoint refused the sign-in (HTTP %1%2)")
                 .arg(status)
                 .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        return;
    }
    // A successful answer makes Qt grant at once; one it cannot read (no access token, not
    // JSON) leaves the flow waiting, which is a failure.
    QTimer::singleShot(0, this, [this, attempt = attempt_] {
        if (flow_ && attempt_ == attempt)
            fail(QStringLiteral("Google's token endpoint sent no access token"));
    });
}

void GoogleAdsSignIn::granted() {
    if (!flow_)
        return;
    const QString refreshToken = flow_->refreshToken();
    if (refreshToken.isEmpty()) {
        fail(QStringLiteral("Google sent no refresh token"));
        return;
    }
    if (!IsTokenText(refreshToken)) {
        fail(QStringLiteral("Google sent a refresh token that holds characters no token may hold"));
        return;
    }
    end();
    emit succeeded(refreshToken);
}

void GoogleAdsSignIn::fail(const QString& reason) {
    qCDebug(lcSignIn) << "Google Ads sign-in failed:" << reason;
    end();
    emit failed(reason);
}

// Deferred deletes: this may run inside one of the flow's or the listener's own signals.
void GoogleAdsSignIn::end() {
    deadline_.stop();
    if (flow_) {
        disconnect(flow_, nullptr, this, nullptr);
        flow_->deleteLater();
        flow_ = nullptr;
    }
    if (listener_) {
        disconnect(listener_, nullptr, this, nullptr);
        listener_->close();
        QTimer::singleShot(kListenerGraceMs, listener_, &QObject::deleteLater);
        listener_ = nullptr;
    }
    expectedState_.clear();
}
