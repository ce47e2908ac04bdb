// File > Data sources... > "Connect Google Ads account...", end to end on 127.0.0.1: the
// browser (a stand-in for the desktop's, which follows Google's redirect as a browser does)
// signs in at a fake of Google's authorisation server, whose redirect brings the code to the
// dialog's listener; the fake token endpoint trades it for a refresh token (PKCE checked).
// Test then runs the real corvendi-market's check with that token against the same fake token
// endpoint and a fake Google Ads API, and OK keeps the token in the credentials file. A refused
// or abandoned sign-in says why and keeps nothing; no token ever reaches a message.

#include "app/Forms.h"
#include "app/Unit1.h"
#include "dataservice/DataSourcesSettings.h"
#include "dataservice/ServiceHosts.h"
#include "dialogs/DataSourcesDialog.h"
#include "dialogs/ShellLauncher.h"
#include "market/tests/FakeProviderServer.h"
#include "support/DialogControls.h"
#include "support/MarketProcess.h"
#include "support/ModalDialogs.h"
#include "support/ProgramWindows.h"
#include "support/ServiceOnSocket.h"

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <mutex>

namespace {

using Reply = FakeProviderServer::Reply;
using Request = FakeProviderServer::Request;

const QString kClientId = QStringLiteral("1234-corvendi-test.apps.googleusercontent.com");
// Characters that a form body must encode: a secret sent as it stands would not match.
const QString kClientSecret = QStringLiteral("GOCSPX-s3cr+t/&=x");
// Google's codes hold a slash, which the redirect carries encoded.
const QString kCode = QStringLiteral("4/0AbCdEf-fake_code");
const QString kRefreshToken = QStringLiteral("1//0gFakeRefreshToken-xyz");
const QString kAccessToken = QStringLiteral("ya29.fake-access-token");

// Every piece of text Qt's message handler sees; a credential must never be among them.
QStringList& Messages() {
    static QStringList messages;
    return messages;
}
QtMessageHandler g_previousHandler = nullptr;

void KeepMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    Messages().append(text);
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// An application/x-www-form-urlencoded body, decoded.
std::map<QString, QString> FormFields(const std::string& body) {
    std::map<QString, QString> fields;
    for (const QByteArray& pair : QByteArray::fromStdString(body).split('&')) {
        const qsizetype equals = pair.indexOf('=');
        auto decode = [](QByteArray part) {
            return QUrl::fromPercentEncoding(part.replace('+', ' '));
        };
        fields[decode(pair.left(equals))] = equals < 0 ? QString() : decode(pair.mid(equals + 1));
    }
    return fields;
}

QString Base64UrlSha256(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Google's authorisation server, token endpoint and Ads API, on one loopback port. The consent
// page is skipped: /auth answers at once, as Google does after the user's choice.
class FakeGoogle {
public:
    std::string url(const char* path) const { return server_.baseUrl() + path; }

    enum Answer {
        Tokens,
        Denied,                     // the user presses Cancel on the consent page
        NoRefreshToken,             // what Google does when consent is not asked again
        NotATokenAnswer,            // a 200 without a token in it
        CutTokens,                  // the tokens in JSON broken off before its end
        RefreshTokenWithLineBreaks, // lines that would land in the credentials file
        RefreshTokenWithNul,
    };

    void behave(Answer answer) {
        std::lock_guard lock(mutex_);
        answer_ = answer;
        grants_.clear();
        authorization_.clear();
    }

    // The grant_type of each token request, in order.
    std::vector<QString> grants() {
        std::lock_guard lock(mutex_);
        return grants_;
    }
    // The query the browser brought to /auth.
    QUrlQuery authorization() {
        std::lock_guard lock(mutex_);
        return authorization_;
    }

private:
    Reply answer(const Request& request) {
        std::lock_guard lock(mutex_);
        const std::string path = request.path();
        if (path == "/auth")
            return authorize(request);
        if (path == "/token")
            return token(request.header("Content-Type"), FormFields(request.body));
        if (path.size() > 24 && path.ends_with("/customers:listAccessibleCustomers"))
            return customers(request);
        return Reply::json(R"({"error":{"code":404,"status":"NOT_FOUND"}})", 404);
    }

    // Back to the redirect address with the state it was given, as Google's 302 does.
    Reply authorize(const Request& request) {
        const std::string target = request.target;
        authorization_ = QUrlQuery(QString::fromStdString(target.substr(target.find('?') + 1)));
        const QString state = authorization_.queryItemValue("state", QUrl::FullyDecoded);
        redirectUri_ = authorization_.queryItemValue("redirect_uri", QUrl::FullyDecoded);
        challenge_ = authorization_.queryItemValue("code_challenge", QUrl::FullyDecoded);
        QUrlQuery back;
        if (answer_ == Denied)
            back.addQueryItem("error", "access_denied");
        else
            back.addQueryItem("code", QString::fromLatin1(QUrl::toPercentEncoding(kCode)));
        back.addQueryItem("state", QString::fromLatin1(QUrl::toPercentEncoding(state)));
        back.addQueryItem("scope", "https://www.googleapis.com/auth/adwords");
        Reply reply;
        reply.status = 302;
        reply.extraHeaders = "Location: " + redirectUri_.toStdString() + "?" +
                             back.toString().toStdString() + "\r\n";
        return reply;
    }

    Reply token(const std::string& type, std::map<QString, QString> form) {
        grants_.push_back(form["grant_type"]);
        if (type != "application/x-www-form-urlencoded")
            return Reply::json(R"({"error":"invalid_request"})", 400);
        if (form["client_id"] != kClientId || form["client_secret"] != kClientSecret)
            return Reply::json(R"({"error":"invalid_client","error_description":"Unauthorized"})",
                               401);
        const std::string access =
            R"({"access_token":")" + kAccessToken.toStdString() +
            R"(","expires_in":3599,"scope":"https://www.googleapis.com/auth/adwords","token_type":"Bearer")";
        if (form["grant_type"] == "authorization_code") {
            const bool proven = form["code"] == kCode && !redirectUri_.isEmpty() &&
                                form["redirect_uri"] == redirectUri_ &&
                                !form["code_verifier"].isEmpty() &&
                                Base64UrlSha256(form["code_verifier"]) == challenge_;
            if (!proven)
                return Reply::json(R"({"error":"invalid_grant","error_description":"Bad Request"})",
                                   400);
            if (answer_ == NotATokenAnswer)
                return Reply::json("[]");
            if (answer_ == CutTokens) // the JSON broken off before its end
                return Reply::json(access + ",\"refresh_token\":\"" + kRefreshToken.toStdString());
            if (answer_ == RefreshTokenWithLineBreaks)
                return Reply::json(access +
                                   R"(,"refresh_token":"1//0gOdd\r\n[serpapi]\nkey = x"})");
            if (answer_ == RefreshTokenWithNul)
                return Reply::json(access + R"(,"refresh_token":"1//0gOdd\u0000tail"})");
            return Reply::json(
                access + (answer_ != NoRefreshToken
                              ? R"(,"refresh_token":")" + kRefreshToken.toStdString() + R"("})"
                              : std::string("}")));
        }
        if (form["grant_type"] == "refresh_token" && form["refresh_token"] == kRefreshToken)
            return Reply::json(access + "}");
        return Reply::json(R"({"error":"invalid_grant","error_description":"Bad Request"})", 400);
    }

    Reply customers(const Request& request) {
        if (request.header("Authorization") != "Bearer " + kAccessToken.toStdString())
            return Reply::json(
                R"({"error":{"code":401,"message":"Request is missing required authentication credential.","status":"UNAUTHENTICATED"}})",
                401);
        return Reply::json(R"({"resourceNames":["customers/1234567890"]})");
    }

    std::mutex mutex_;
    Answer answer_ = Tokens;
    std::vector<QString> grants_;
    QUrlQuery authorization_;
    QString redirectUri_;
    QString challenge_;
    FakeProviderServer server_{[this](const Request& request) { return answer(request); }};
};

// The desktop's browser, as far as a sign-in sees it: it fetches the page it is given and
// follows the one redirect there, keeping the last page it was shown.
class FollowingBrowser final : public ShellLauncher {
public:
    bool follows = true;
    QList<QUrl> opened;
    QByteArray lastPage;
    QNetworkReply::NetworkError lastError = QNetworkReply::NoError;

    void open(const QByteArray& target) override {
        const QUrl url = QUrl::fromEncoded(target);
        opened.append(url);
        if (follows)
            fetch(url, 1);
    }

    // What a browser tab left on a page would show when it is reloaded.
    void fetch(const QUrl& url, int redirects) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = network_.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, redirects] {
            reply->deleteLater();
            const QByteArray location = reply->rawHeader("Location");
            if (!location.isEmpty() && redirects > 0) {
                fetch(reply->url().resolved(QUrl::fromEncoded(location)), redirects - 1);
                return;
            }
            lastError = reply->error();
            lastPage = reply->readAll();
        });
    }

private:
    QNetworkAccessManager network_;
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class GoogleAdsConnectTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        socket_ = UseScratchServiceHome(home_.path()); // credentials go to the file
        g_previousHandler = qInstallMessageHandler(KeepMessage);
        QVERIFY(ShowProgramWindows());
        SetShell(&browser_);
        configuration_ = ServiceConfigurationPath();
        credentials_ = QFileInfo(configuration_).absolutePath() + "/credentials";
        QVERIFY(configuration_.startsWith(home_.path()));
    }

    // A market.conf naming the fakes; nothing kept yet.
    void init() {
        QDir().mkpath(QFileInfo(configuration_).absolutePath());
        QFile::remove(credentials_);
        QFile file(configuration_);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString("[google_ads]\nauth_url = " + google_.url("/auth") +
                                             "\ntoken_url = " + google_.url("/token") +
                                             "\nbase_url = " + google_.url("") + "\n"));
        google_.behave(FakeGoogle::Tokens);
        browser_.follows = true;
        browser_.opened.clear();
        browser_.lastPage.clear();
    }

    void connectsTestsAndKeepsTheAccount() {
        withDataSources([this](DataSourcesDialog& dialog) {
            QCOMPARE(Find<QLabel>(dialog, "GoogleAdsAccountLabel")->text(),
                     QStringLiteral("Not connected"));
            enterClient(dialog, kClientSecret);
            Find<QPushButton>(dialog, "GoogleAdsConnectBtn")->click();
            QTRY_COMPARE_WITH_TIMEOUT(
                Find<QLabel>(dialog, "MessageLabel")->text(),
                QStringLiteral("Google Ads account connected. OK keeps it; Test tries it now."),
                10'000);
            QCOMPARE(Find<QLabel>(dialog, "GoogleAdsAccountLabel")->text(),
                     QStringLiteral("Connected; kept when you press OK"));
            QVERIFY(!QFile::exists(credentials_)); // not kept before OK
            QTRY_VERIFY(browser_.lastPage.contains("You can close this page"));

            // The real service's check, with the token the sign-in brought.
            Find<QPushButton>(dialog, "GoogleAdsTestBtn")->click();
            QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(dialog, "MessageLabel")->text(),
                                      QStringLiteral("ok, cost $0.000"), 30'000);
            Find<QPushButton>(dialog, "OkBtn")->click();
            // The service keeps the token first; the dialog closes once it has.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10'000);
        });
        QCOMPARE(lastResult_, int(QDialog::Accepted));

        // What the browser was sent to: Google's installed-program sign-in with PKCE.
        QCOMPARE(browser_.opened.size(), 1);
        const QUrlQuery asked(browser_.opened.first());
        QCOMPARE(asked.queryItemValue("response_type"), QStringLiteral("code"));
        QCOMPARE(asked.queryItemValue("client_id", QUrl::FullyDecoded), kClientId);
        QCOMPARE(asked.queryItemValue("scope", QUrl::FullyDecoded),
                 QStringLiteral("https://www.googleapis.com/auth/adwords"));
        QCOMPARE(asked.queryItemValue("access_type"), QStringLiteral("offline"));
        QCOMPARE(asked.queryItemValue("prompt"), QStringLiteral("consent"));
        QCOMPARE(asked.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
        QCOMPARE(asked.queryItemValue("code_challenge").size(), 43);
        const QUrl redirect(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        QCOMPARE(redirect.scheme(), QStringLiteral("http"));
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(redirect.port() > 0);
        QCOMPARE(google_.authorization().queryItemValue("state"), asked.queryItemValue("state"));
        // The code traded once by the window, then the refresh token by the service's check.
        QCOMPARE(google_.grants(), (std::vector<QString>{"authorization_code", "refresh_token"}));

        const QSettings kept(credentials_, QSettings::IniFormat);
        QVERIFY(kept.value("google_ads/refresh_token").toString() == kRefreshToken);
        QVERIFY(kept.value("google_ads/client_secret").toString() == kClientSecret);
        QCOMPARE(QFile::permissions(credentials_) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        const DataSourcesSettings written =
            ReadDataSourcesSettings(ReadSettingsFile(configuration_));
        QCOMPARE(written.googleAdsClientId, kClientId);
        QCOMPARE(written.googleAdsCustomerId, QStringLiteral("123-456-7890"));
        QVERIFY(!ReadAll(configuration_).contains(kRefreshToken.toUtf8()));

        // Opened again, the dialog knows the account is connected.
        withDataSources([](DataSourcesDialog& dialog) {
            QCOMPARE(Find<QLabel>(dialog, "GoogleAdsAccountLabel")->text(),
                     QStringLiteral("Connected"));
            Find<QPushButton>(dialog, "CancelBtn")->click();
        });
    }

    void aFailedSignInSaysWhyAndKeepsNothing_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("browserAnswers");
        QTest::addColumn<QString>("tokenUrl"); // empty: the fake's
        QTest::addColumn<QString>("shown");
        const QString secret = kClientSecret;
        QTest::newRow("denied") << secret << int(FakeGoogle::Denied) << true << QString()
                                << "access was denied in the browser";
        QTest::newRow("wrong client secret")
            << "GOCSPX-wrong" << int(FakeGoogle::Tokens) << true << QString()
            << "Google's token endpoint refused the sign-in (HTTP 401: invalid_client: "
               "Unauthorized)";
        QTest::newRow("no refresh token") << secret << int(FakeGoogle::NoRefreshToken) << true
                                          << QString() << "Google sent no refresh token";
        QTest::newRow("not a token answer")
            << secret << int(FakeGoogle::NotATokenAnswer) << true << QString()
            << "Google's token endpoint sent no access token";
        QTest::newRow("a token answer cut short")
            << secret << int(FakeGoogle::CutTokens) << true << QString()
            << "Google's token endpoint sent no access token";
        const QString oddToken =
            QStringLiteral("Google sent a refresh token that holds characters no token may hold");
        QTest::newRow("a refresh token with line breaks")
            << secret << int(FakeGoogle::RefreshTokenWithLineBreaks) << true << QString()
            << oddToken;
        QTest::newRow("a refresh token with a NUL")
            << secret << int(FakeGoogle::RefreshTokenWithNul) << true << QString() << oddToken;
        QTest::newRow("token endpoint unreachable")
            << secret << int(FakeGoogle::Tokens) << true << "http://127.0.0.1:9/token"
            << "Google's token endpoint could not be reached (Connection refused)";
        QTest::newRow("no answer") << secret << int(FakeGoogle::Tokens) << false << QString()
                                   << "no answer came from the browser within 1 s";
    }

    void aFailedSignInSaysWhyAndKeepsNothing() {
        QFETCH(QString, secret);
        QFETCH(int, answer);
        QFETCH(bool, browserAnswers);
        QFETCH(QString, tokenUrl);
        QFETCH(QString, shown);
        google_.behave(FakeGoogle::Answer(answer));
        browser_.follows = browserAnswers;
        if (!tokenUrl.isEmpty()) {
            QSettings file(configuration_, QSettings::IniFormat);
            file.setValue("google_ads/token_url", tokenUrl);
        }
        shown.prepend("Google Ads account not connected: ");
        withDataSources([&](DataSourcesDialog& dialog) {
            dialog.googleAdsSignIn()->setTimeout(std::chrono::milliseconds(800));
            enterClient(dialog, secret);
            Find<QPushButton>(dialog, "GoogleAdsConnectBtn")->click();
            QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(dialog, "MessageLabel")->text(), shown, 10'000);
            QCOMPARE(Find<QLabel>(dialog, "GoogleAdsAccountLabel")->text(),
                     QStringLiteral("Not connected"));
            Find<QPushButton>(dialog, "OkBtn")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10'000);
        });
        dataSourcesDialog()->googleAdsSignIn()->setTimeout(GoogleAdsSignIn::kDefaultTimeout);
        QCOMPARE(lastResult_, int(QDialog::Accepted));
        const QSettings kept(credentials_, QSettings::IniFormat);
        QVERIFY(!kept.contains("google_ads/refresh_token"));
    }

    // A second press starts afresh; closing the dialog closes the port the browser would
    // come back to, so a late answer finds no one and nothing is kept.
    void closingTheDialogEndsTheSignIn() {
        browser_.follows = false;
        withDataSources([this](DataSourcesDialog& dialog) {
            enterClient(dialog, kClientSecret);
            Find<QPushButton>(dialog, "GoogleAdsConnectBtn")->click();
            Find<QPushButton>(dialog, "GoogleAdsConnectBtn")->click();
            QCOMPARE(browser_.opened.size(), 2);
            QVERIFY(dialog.googleAdsSignIn()->running());
            Find<QPushButton>(dialog, "CancelBtn")->click();
        });
        QCOMPARE(lastResult_, int(QDialog::Rejected));
        QVERIFY(!dataSourcesDialog()->googleAdsSignIn()->running());
        for (const QUrl& opened : browser_.opened) {
            browser_.lastError = QNetworkReply::NoError;
            browser_.fetch(opened, 1);
            QTRY_COMPARE_WITH_TIMEOUT(browser_.lastError, QNetworkReply::ConnectionRefusedError,
                                      10'000);
        }
        QVERIFY(!QFile::exists(credentials_));
        QCOMPARE(google_.grants().size(), std::size_t(0));
    }

    void noCredentialReachesAMessage() {
        for (const QString& message : Messages()) {
            for (const QString& secret : {kClientSecret, kCode, kRefreshToken, kAccessToken})
                QVERIFY2(!message.contains(secret), "a credential reached Qt's log");
        }
    }

    void cleanupTestCase() {
        SetShell(nullptr);
        DestroyForms();
        qInstallMessageHandler(g_previousHandler);
    }

private:
    static DataSourcesDialog* dataSourcesDialog() { return Form1->DataSourcesForm; }

    void enterClient(DataSourcesDialog& dialog, const QString& secret) {
        Find<QLineEdit>(dialog, "GoogleAdsCustomerId")->setText("123-456-7890");
        Find<QLineEdit>(dialog, "GoogleAdsClientId")->setText(kClientId);
        Find<QLineEdit>(dialog, "GoogleAdsClientSecret")->setText(secret);
    }

    // File > Data sources..., with the real service on the socket; Body runs in the dialog's
    // own loop and closes it. A dialog Body leaves open is closed at once.
    void withDataSources(const std::function<void(DataSourcesDialog&)>& body) {
        MarketProcess service(QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market"),
                              {"--delay-ms", "0", "--socket", socket_});
        QVERIFY2(service.started(), service.startOutput().constData());
        bool ran = false;
        std::function<void()> whenOpen = [&] {
            DataSourcesDialog* dialog = dataSourcesDialog();
            if (!dialog || !dialog->isVisible() ||
                !Find<QPushButton>(*dialog, "OkBtn")->isEnabled()) {
                QTimer::singleShot(10, Form1, whenOpen);
                return;
            }
            ran = true;
            connect(
                dialog, &QDialog::finished, this, [this](int result) { lastResult_ = result; },
                Qt::SingleShotConnection);
            body(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        };
        QTimer::singleShot(0, Form1, whenOpen);
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, [] { modal::closeAllDialogs(); });
        safety.start(60'000);
        lastResult_ = -1;
        Form1->DataSources1->trigger();
        QVERIFY(ran);
        QVERIFY(safety.isActive());
    }

    QTemporaryDir home_;
    QString socket_;
    QString configuration_;
    QString credentials_;
    FakeGoogle google_;
    FollowingBrowser browser_;
    int lastResult_ = -1;
};

} // namespace

QTEST_MAIN(GoogleAdsConnectTest)
#include "google_ads_connect_test.moc"
