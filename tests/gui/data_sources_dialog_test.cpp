// File > Data sources...: the dialog edits the data service's settings and credentials, which
// the service owns. OK hands what changed to the service (the real one, on the test's socket),
// which writes and applies it; a refusal leaves the file as it was and names the reason; Cancel
// leaves the file byte for byte; Test runs the service's check (against a fake provider) with
// the entered credentials. With no service the dialog shows the file as it is.

#include "app/DataSourcesLabel.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "dataservice/BundledService.h"
#include "dataservice/DataSourcesSettings.h"
#include "dataservice/ServiceHosts.h"
#include "dataservice/ServiceRequest.h"
#include "dataservice/ServiceSettingsClient.h"
#include "dialogs/DataSourcesDialog.h"
#include "market/tests/FakeProviderServer.h"
#include "support/DialogControls.h"
#include "support/MarketProcess.h"
#include "support/ModalDialogs.h"
#include "support/ProgramWindows.h"
#include "support/RawHttpServer.h"
#include "support/ServiceOnSocket.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QByteArray kOriginal = "[dataforseo]\nbase_url=http://127.0.0.1:9/\n\n"
                             "[sources]\ndemand=dataforseo\nsupply=files, wikipedia\n";

class DataSourcesDialogTest : public QObject {
    Q_OBJECT

    DataSourcesSettings Written() const {
        return ReadDataSourcesSettings(ReadSettingsFile(configuration_));
    }

    // The real service on the test's socket, which owns the settings the dialog edits.
    std::unique_ptr<MarketProcess> startService() {
        auto market =
            std::make_unique<MarketProcess>(QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market"),
                                            QStringList{"--delay-ms", "0", "--socket", socket_});
        if (!market->started())
            qWarning("%s", market->startOutput().constData());
        return market;
    }

    // What the service says of its settings now, as the window's client would read it.
    static ServiceSettingsView SettingsInForce() {
        const ServiceReply reply =
            AskDataService(CurrentServiceHosts(), "GET", "/corvendi/settings");
        return ServiceSettingsView(QJsonDocument::fromJson(reply.body).object());
    }

    // A keyword export the service can read, under the test's home.
    QString keywordFile(const char* name) const {
        const QString path = home_.filePath(QString::fromLatin1(name));
        WriteAll(path, "Keyword,Avg. monthly searches\nlearn guitar,1000\n");
        return path;
    }

    // The row's "configuration" written, the dialog opened on it and Change done: the boxes
    // show the row's "demand" and "supply", and Cancel leaves the file as it was.
    void choicesAfter(const std::function<void(DataSourcesDialog&)>& change) {
        QFETCH(QByteArray, configuration);
        QFETCH(QString, demand);
        QFETCH(QString, supply);
        WriteAll(configuration_, configuration);
        DataSourcesDialog dialog(&service_, configuration_);
        modal::execWith(&dialog, [&] {
            WhenReady(&dialog, [&] {
                change(dialog);
                QCOMPARE(Find<QComboBox>(dialog, "DemandBox")->currentText(), demand);
                QCOMPARE(Find<QComboBox>(dialog, "SupplyBox")->currentText(), supply);
                Find<QPushButton>(dialog, "CancelBtn")->click();
            });
        });
        QCOMPARE(ReadAll(configuration_), configuration);
    }

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        socket_ = UseScratchServiceHome(home_.path()); // credentials go to the file
        QVERIFY(ShowProgramWindows());
        configuration_ = ServiceConfigurationPath();
        QVERIFY(configuration_.startsWith(home_.path()));
    }

    void init() {
        QDir().mkpath(QFileInfo(configuration_).absolutePath());
        WriteAll(configuration_, kOriginal);
    }

    void theItemFollowsExportAndOpensTheDialog() {
        const QList<QAction*> items = Form1->menuBar()->actions().first()->menu()->actions();
        const int exportAt = items.indexOf(Form1->Export1);
        QVERIFY(exportAt >= 0);
        QCOMPARE(items.value(exportAt + 1), Form1->DataSources1);
        QCOMPARE(Form1->DataSources1->text(), QStringLiteral("Data &sources..."));

        bool shown = false;
        // The dialog is made when the item is chosen, after Stop has pumped messages.
        std::function<void()> check = [&shown, &check] {
            DataSourcesDialog* dialog = Form1->DataSourcesForm;
            if (!dialog || !dialog->isVisible() ||
                !Find<QPushButton>(*dialog, "OkBtn")->isEnabled()) {
                QTimer::singleShot(10, Form1, check);
                return;
            }
            shown = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Data sources"));
            // Nothing answers: the dialog says so, and still shows the file's choices.
            QVERIFY(Find<QLabel>(*dialog, "MessageLabel")->text().contains("No data service"));
            QCOMPARE(Find<QComboBox>(*dialog, "DemandBox")->currentText(),
                     QStringLiteral("DataForSEO"));
            QCOMPARE(Find<QComboBox>(*dialog, "SupplyBox")->currentText(),
                     QStringLiteral("Wikipedia articles (free)"));
            Find<QPushButton>(*dialog, "CancelBtn")->click();
        };
        QTimer::singleShot(0, Form1, check);
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, [] { modal::closeAllDialogs(); });
        safety.start(20'000);
        Form1->DataSources1->trigger();
        QVERIFY(shown);
        QCOMPARE(ReadAll(configuration_), kOriginal);
    }

    void cancelLeavesTheFileByteForByte() {
        DataSourcesDialog dialog(&service_, configuration_);
        modal::execWith(&dialog, [&dialog] {
            WhenReady(&dialog, [&dialog] {
                Find<QComboBox>(dialog, "DemandBox")->setCurrentIndex(3);
                Find<QLineEdit>(dialog, "SerpApiKey")->setText("changed");
                dialog.chooseFiles = [] { return QStringList{"/tmp/a.csv"}; };
                Find<QPushButton>(dialog, "AddFileBtn")->click();
                Find<QPushButton>(dialog, "CancelBtn")->click();
            });
        });
        QCOMPARE(ReadAll(configuration_), kOriginal);
        QVERIFY(!QFile::exists(QFileInfo(configuration_).absolutePath() + "/credentials"));
    }

    // The demo market stands in until the user brings figures of their own: the first file
    // added puts the files in its place, on both sides, but leaves a provider chosen before.
    void theFirstKeywordFileTakesDemandFromTheDemoMarket_data() {
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<QString>("demand");
        QTest::addColumn<QString>("supply");
        QTest::newRow("demo market")
            << QByteArray("[sources]\ndemand=synthetic\nsupply=files, synthetic\n")
            << "Your keyword files"
            << "Nothing else";
        QTest::newRow("a provider the user chose")
            << QByteArray("[sources]\ndemand=dataforseo\nsupply=files, synthetic\n") << "DataForSEO"
            << "Nothing else";
        QTest::newRow("a new user") << QByteArray() << "Your keyword files"
                                    << "Nothing else";
        QTest::newRow("providers") << kOriginal << "DataForSEO"
                                   << "Wikipedia articles (free)";
        QTest::newRow("not the first file")
            << QByteArray("[files]\nkeywords=/data/old.csv\n\n"
                          "[sources]\ndemand=synthetic\nsupply=files, synthetic\n")
            << "Demo market (synthetic)"
            << "Demo market (synthetic)";
    }

    void theFirstKeywordFileTakesDemandFromTheDemoMarket() {
        choicesAfter([](DataSourcesDialog& dialog) {
            dialog.chooseFiles = [] { return QStringList{"/data/planner.csv"}; };
            Find<QPushButton>(dialog, "AddFileBtn")->click();
        });
    }

    // Removing the last file gives the demo market back where the files stood alone; a file
    // left, or a provider, keeps the choices as they are.
    void theLastFileRemovedGivesTheDemoMarketBack_data() {
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<QString>("demand");
        QTest::addColumn<QString>("supply");
        QTest::newRow("the files alone") << QByteArray("[files]\nkeywords=/data/planner.csv\n\n"
                                                       "[sources]\ndemand=files\nsupply=files\n")
                                         << "Demo market (synthetic)"
                                         << "Demo market (synthetic)";
        QTest::newRow("a provider for Supply")
            << QByteArray("[files]\nkeywords=/data/planner.csv\n\n"
                          "[sources]\ndemand=files\nsupply=files, serpapi\n")
            << "Demo market (synthetic)"
            << "SerpApi";
        QTest::newRow("a file left")
            << QByteArray("[files]\nkeywords=/data/planner.csv, /data/queries.csv\n\n"
                          "[sources]\ndemand=files\nsupply=files\n")
            << "Your keyword files"
            << "Nothing else";
    }

    void theLastFileRemovedGivesTheDemoMarketBack() {
        choicesAfter([](DataSourcesDialog& dialog) {
            Find<QListWidget>(dialog, "KeywordFiles")->setCurrentRow(0);
            Find<QPushButton>(dialog, "RemoveFileBtn")->click();
        });
    }

    // Supply from the files alone reads as "Nothing else", and OK with nothing changed keeps
    // it so rather than adding the demo market.
    void filesAloneForSupplyStayAsTheyAre() {
        const QByteArray filesAlone = "[files]\nkeywords=/data/planner.csv\n\n"
                                      "[sources]\ndemand=files\nsupply=files\n";
        WriteAll(configuration_, filesAlone);
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&dialog] {
            WhenReady(&dialog, [&dialog] {
                QCOMPARE(Find<QComboBox>(dialog, "DemandBox")->currentText(),
                         QStringLiteral("Your keyword files"));
                QCOMPARE(Find<QComboBox>(dialog, "SupplyBox")->currentText(),
                         QStringLiteral("Nothing else"));
                Find<QPushButton>(dialog, "OkBtn")->click();
            });
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(ReadAll(configuration_), filesAlone);
    }

    // OK with the boxes as they were shown changes nothing: no [sources] stays none (the demo
    // market is the service's default), and a list the boxes show only the head of stays whole.
    void untouchedBoxesLeaveTheFileAsItWas_data() {
        QTest::addColumn<QByteArray>("configuration");
        QTest::newRow("no sources") << QByteArray("# by hand\n[spending]\nrun_cap_usd = 2\n");
        QTest::newRow("longer lists") << QByteArray("[sources]\ndemand = dataforseo-ads, files\n"
                                                    "supply = files, serpapi, wikipedia\n");
    }

    void untouchedBoxesLeaveTheFileAsItWas() {
        QFETCH(QByteArray, configuration);
        WriteAll(configuration_, configuration);
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&dialog] {
            WhenReady(&dialog, [&dialog] { Find<QPushButton>(dialog, "OkBtn")->click(); });
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(ReadAll(configuration_), configuration);
    }

    void okHandsTheChoicesToTheService() {
        const auto market = startService();
        QVERIFY(market->started());
        const QString planner = keywordFile("planner.csv");
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&dialog, &planner] {
            WhenReady(&dialog, [&dialog, &planner] {
                QCOMPARE(Find<QLabel>(dialog, "MonthSpentLabel")->text(),
                         QStringLiteral("$0.00 spent so far"));
                dialog.chooseFiles = [&planner] { return QStringList{planner}; };
                Find<QPushButton>(dialog, "AddFileBtn")->click();
                Find<QComboBox>(dialog, "DemandBox")
                    ->setCurrentIndex(
                        Find<QComboBox>(dialog, "DemandBox")->findText("Your keyword files"));
                Find<QComboBox>(dialog, "SupplyBox")
                    ->setCurrentIndex(Find<QComboBox>(dialog, "SupplyBox")->findText("SerpApi"));
                Find<QLineEdit>(dialog, "SerpApiKey")->setText("secret-key");
                Find<QPushButton>(dialog, "OkBtn")->click();
            });
        });
        QCOMPARE(result, int(QDialog::Accepted));
        const DataSourcesSettings written = Written();
        QCOMPARE(written.keywordFiles, QStringList{planner});
        QCOMPARE(written.demand, QStringList{"files"});
        QCOMPARE(written.supply, (QStringList{"files", "serpapi"}));
        QVERIFY(ReadAll(configuration_).contains("base_url=http://127.0.0.1:9/")); // kept
        // In force at once: the service says so, with the key it keeps.
        const ServiceSettingsView inForce = SettingsInForce();
        QCOMPARE(inForce.value("sources", "supply"), std::optional<QString>("files, serpapi"));
        QCOMPARE(inForce.keptIn("serpapi", "key"), QStringLiteral("file"));
        const QString credentials = QFileInfo(configuration_).absolutePath() + "/credentials";
        QVERIFY(ReadAll(credentials).contains("key = secret-key"));
        QCOMPARE(QFile::permissions(credentials) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }

    // The extra sources show the service's prices; the cost of a run follows the ticks at once,
    // and OK hands them to the service, which writes them to [signals].
    void theExtraSourcesShowTheirPricesAndTheCostOfARun() {
        WriteAll(configuration_, kOriginal + "\n[signals]\ndifficulty = 1\n");
        // An account for DataForSEO, so that the service counts its calls in a run's cost.
        qputenv("CORVENDI_DATAFORSEO_LOGIN", "login");
        qputenv("CORVENDI_DATAFORSEO_PASSWORD", "password");
        const auto market = startService();
        qunsetenv("CORVENDI_DATAFORSEO_LOGIN");
        qunsetenv("CORVENDI_DATAFORSEO_PASSWORD");
        QVERIFY(market->started());
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&dialog] {
            WhenReady(&dialog, [&dialog] {
                auto* difficulty = Find<QCheckBox>(dialog, "DifficultyCheck");
                auto* topTen = Find<QCheckBox>(dialog, "TopTenCheck");
                auto* cost = Find<QLabel>(dialog, "RunCostLabel");
                QCOMPARE(difficulty->text(),
                         QStringLiteral("Keyword difficulty (DataForSEO Labs keyword difficulty, "
                                        "$0.11 per 1,000 terms)"));
                QCOMPARE(topTen->text(), QStringLiteral("Top ten results (DataForSEO SERP top "
                                                        "ten, $2.00 per 1,000 terms)"));
                QVERIFY(difficulty->isChecked());
                QVERIFY(!topTen->isChecked());
                // Labs' search volumes and its difficulty, for 1,000 terms.
                QCOMPARE(cost->text(), QStringLiteral("A run of 1,000 terms costs about $0.22 "
                                                      "(prices of 2026-12-13)"));
                topTen->click();
                QCOMPARE(cost->text(), QStringLiteral("A run of 1,000 terms costs about $2.22 "
                                                      "(prices of 2026-12-13)"));
                difficulty->click();
                QCOMPARE(cost->text(), QStringLiteral("A run of 1,000 terms costs about $2.11 "
                                                      "(prices of 2026-12-13)"));
                Find<QPushButton>(dialog, "OkBtn")->click();
            });
        });
        QCOMPARE(result, int(QDialog::Accepted));
        const DataSourcesSettings written = Written();
        QVERIFY(!written.difficultySource);
        QVERIFY(written.topTenSource);
        QVERIFY(ReadAll(configuration_).contains("top_ten = 1"));
    }

    // Without a service the sources stay off and unpriced: the window has no prices of its own.
    void withoutAServiceTheExtraSourcesAreOffAndUnpriced() {
        DataSourcesDialog dialog(&service_, configuration_);
        modal::execWith(&dialog, [&dialog] {
            WhenReady(&dialog, [&dialog] {
                auto* difficulty = Find<QCheckBox>(dialog, "DifficultyCheck");
                QCOMPARE(difficulty->text(), QStringLiteral("Keyword difficulty (price unknown)"));
                QVERIFY(!difficulty->isChecked());
                QVERIFY(!Find<QCheckBox>(dialog, "TopTenCheck")->isChecked());
                QCOMPARE(Find<QLabel>(dialog, "RunCostLabel")->text(),
                         QStringLiteral("unknown: the data service does not tell its prices"));
                Find<QPushButton>(dialog, "CancelBtn")->click();
            });
        });
        QCOMPARE(ReadAll(configuration_), kOriginal);
    }

    // A new key alone goes to the service, which keeps it and puts it in use; the file stays
    // byte for byte. The field shows no secret: only that one is kept, and where.
    void aNewKeyAloneIsHandedToTheService() {
        const auto market = startService();
        QVERIFY(market->started());
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&dialog] {
            WhenReady(&dialog, [&dialog] {
                Find<QLineEdit>(dialog, "SerpApiKey")->setText("a-new-key");
                Find<QPushButton>(dialog, "OkBtn")->click();
            });
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(ReadAll(configuration_), kOriginal);
        QVERIFY(ReadAll(QFileInfo(configuration_).absolutePath() + "/credentials")
                    .contains("key = a-new-key"));
        QCOMPARE(SettingsInForce().keptIn("serpapi", "key"), QStringLiteral("file"));

        DataSourcesDialog again(&service_, configuration_);
        modal::execWith(&again, [&again] {
            WhenReady(&again, [&again] {
                auto* key = Find<QLineEdit>(again, "SerpApiKey");
                QVERIFY(key->text().isEmpty());
                QCOMPARE(key->placeholderText(),
                         QStringLiteral("SerpApi key (kept in the credentials file)"));
                Find<QPushButton>(again, "CancelBtn")->click();
            });
        });
    }

    // Forget removes a provider's kept secrets, on OK only: Cancel keeps them; a key typed after
    // it is kept instead. Nothing the service does not keep can be forgotten.
    void forgetRemovesTheKeptSecretsOnOk() {
        const QString credentials = QFileInfo(configuration_).absolutePath() + "/credentials";
        WriteAll(credentials, "[serpapi]\nkey = kept-key\n[dataforseo]\nlogin = me\n");
        QFile::setPermissions(credentials, QFile::ReadOwner | QFile::WriteOwner);
        const auto market = startService();
        QVERIFY(market->started());
        const auto forgetSerpApi = [this](bool ok, const QString& typed) {
            DataSourcesDialog dialog(&service_, configuration_);
            return modal::execWith(&dialog, [&] {
                WhenReady(&dialog, [&] {
                    QVERIFY(!Find<QPushButton>(dialog, "GoogleAdsForgetBtn")->isEnabled());
                    auto* forget = Find<QPushButton>(dialog, "SerpApiForgetBtn");
                    QVERIFY(forget->isEnabled());
                    forget->click();
                    QVERIFY(!forget->isEnabled());
                    QCOMPARE(Find<QLineEdit>(dialog, "SerpApiKey")->placeholderText(),
                             QStringLiteral("SerpApi key (removed when you press OK)"));
                    Find<QLineEdit>(dialog, "SerpApiKey")->setText(typed);
                    Find<QPushButton>(dialog, ok ? "OkBtn" : "CancelBtn")->click();
                });
            });
        };
        QCOMPARE(forgetSerpApi(false, {}), int(QDialog::Rejected));
        QCOMPARE(SettingsInForce().keptIn("serpapi", "key"), QStringLiteral("file"));
        QCOMPARE(forgetSerpApi(true, {}), int(QDialog::Accepted));
        QCOMPARE(SettingsInForce().keptIn("serpapi", "key"), QString());
        QVERIFY(!ReadAll(credentials).contains("kept-key"));
        QVERIFY(ReadAll(credentials).contains("login = me")); // another provider's stays

        WriteAll(credentials, "[serpapi]\nkey = kept-key\n");
        QVERIFY(AskDataService(CurrentServiceHosts(), "POST", "/corvendi/reload").status == 200);
        QCOMPARE(forgetSerpApi(true, QStringLiteral("typed-key")), int(QDialog::Accepted));
        QVERIFY(ReadAll(credentials).contains("key = typed-key"));
        QVERIFY(!ReadAll(credentials).contains("kept-key"));
        QFile::remove(credentials);
    }

    // The service refuses a file it cannot open: the dialog stays open with the service's
    // reason, and the file is as it was.
    void aRefusedChangeLeavesTheFileAndSaysWhy() {
        const auto market = startService();
        QVERIFY(market->started());
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&dialog] {
            WhenReady(&dialog, [&dialog] {
                dialog.chooseFiles = [] { return QStringList{"/nope.csv"}; };
                Find<QPushButton>(dialog, "AddFileBtn")->click();
                Find<QPushButton>(dialog, "OkBtn")->click();
                auto* message = Find<QLabel>(dialog, "MessageLabel");
                QTRY_VERIFY_WITH_TIMEOUT(
                    message->text().startsWith("The data service refused these settings: "),
                    10'000);
                QVERIFY2(message->text().contains("/nope.csv"), qPrintable(message->text()));
                QVERIFY(dialog.isVisible());
                QVERIFY(Find<QPushButton>(dialog, "OkBtn")->isEnabled());
                Find<QPushButton>(dialog, "CancelBtn")->click();
            });
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(ReadAll(configuration_), kOriginal);
    }

    // With no service to hand them to, OK changes nothing and says so.
    void withoutAServiceOkChangesNothingAndSaysSo() {
        const QString credentials = QFileInfo(configuration_).absolutePath() + "/credentials";
        QFile::remove(credentials); // kept by the tests before
        DataSourcesDialog dialog(&service_, configuration_);
        modal::execWith(&dialog, [&dialog] {
            WhenReady(&dialog, [&dialog] {
                Find<QLineEdit>(dialog, "SerpApiKey")->setText("a-new-key");
                Find<QPushButton>(dialog, "OkBtn")->click();
                QTRY_COMPARE_WITH_TIMEOUT(
                    Find<QLabel>(dialog, "MessageLabel")->text(),
                    QStringLiteral("The data service did not answer, so nothing was changed. "
                                   "Start corvendi-market or see its manual page."),
                    10'000);
                Find<QPushButton>(dialog, "CancelBtn")->click();
            });
        });
        QCOMPARE(ReadAll(configuration_), kOriginal);
        QVERIFY(!QFile::exists(credentials));
    }

    // A build that names its hosts asks a service it does not manage: nothing is asked of it,
    // Clear cache says why it cannot, and OK keeps the settings with the user's own service for
    // its next research.
    void aBuildWithNamedHostsKeepsTheSettingsWithoutAskingItsService() {
        const auto market = startService(); // the user's own, on the runtime folder's socket
        QVERIFY(market->started());
        RawHttpServer service; // 127.0.0.1, as such a build would ask
        service.setHandler([](const std::string&) {
            return RawHttpServer::response("HTTP/1.1 405 Method Not Allowed", "");
        });
        const ServiceHosts bundled = CurrentServiceHosts();
        const QByteArray host = QByteArray::fromStdString(service.hostPort());
        CurrentServiceHosts() = {host, host};
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&] {
            WhenReady(&dialog, [&] {
                QVERIFY(Find<QLabel>(dialog, "MessageLabel")
                            ->text()
                            .contains(QString::fromLatin1(host)));
                Find<QPushButton>(dialog, "ClearCacheBtn")->click();
                QVERIFY(
                    Find<QLabel>(dialog, "MessageLabel")->text().contains("keeps its own cache"));
                Find<QComboBox>(dialog, "SupplyBox")
                    ->setCurrentIndex(Find<QComboBox>(dialog, "SupplyBox")->findText("SerpApi"));
                Find<QPushButton>(dialog, "OkBtn")->click();
            });
        });
        CurrentServiceHosts() = bundled;
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(Written().supply, (QStringList{"files", "serpapi"}));
        QCOMPARE(service.requestCount(), std::size_t{0});
    }

    void testRunsTheServicesCheckWithTheEnteredCredentials_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        QTest::newRow("good") << "right"
                              << "ok, cost $0.002";
        QTest::newRow("bad") << "wrong"
                             << "bad credentials (DataForSEO: bad credentials (status 40100): "
                                "You are not authorized to access this resource.)";
    }

    void testRunsTheServicesCheckWithTheEnteredCredentials() {
        QFETCH(QString, password);
        QFETCH(QString, shown);
        // DataForSEO's account request, answered from the password the service sends.
        FakeProviderServer dataForSeo([](const FakeProviderServer::Request& request) {
            if (request.header("Authorization") !=
                "Basic " + QByteArray("me:right").toBase64().toStdString())
                return FakeProviderServer::Reply::json(
                    R"({"status_code":40100,"status_message":)"
                    R"("You are not authorized to access this resource.","cost":0,"tasks":[]})",
                    401);
            return FakeProviderServer::Reply::json(
                R"({"status_code":20000,"status_message":"Ok.","cost":0.002,"tasks_count":1,)"
                R"("tasks_error":0,"tasks":[{"id":"1","status_code":20000,"status_message":)"
                R"("Ok.","cost":0.002,"result_count":1,"result":[{"login":"me"}]}]})");
        });
        const QByteArray configuration =
            "[dataforseo]\nbase_url=" + QByteArray::fromStdString(dataForSeo.baseUrl()) + "\n";
        WriteAll(configuration_, configuration);
        const QString credentials = QFileInfo(configuration_).absolutePath() + "/credentials";
        QFile::remove(credentials); // kept by the tests before
        // The real service on the test's socket, whose check runs with what was entered.
        MarketProcess market(QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market"),
                             {"--delay-ms", "0", "--socket", socket_});
        QVERIFY2(market.started(), market.startOutput().constData());
        DataSourcesDialog dialog(&service_, configuration_);
        modal::execWith(&dialog, [&] {
            WhenReady(&dialog, [&] {
                Find<QLineEdit>(dialog, "DataForSeoLogin")->setText("me");
                Find<QLineEdit>(dialog, "DataForSeoPassword")->setText(password);
                Find<QPushButton>(dialog, "DataForSeoTestBtn")->click();
                QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(dialog, "MessageLabel")->text(), shown,
                                          20'000);
                Find<QPushButton>(dialog, "CancelBtn")->click();
            });
        });
        QCOMPARE(dataForSeo.requests().size(), std::size_t{1});
        QVERIFY(!QFile::exists(credentials)); // the check keeps nothing
        QCOMPARE(ReadAll(configuration_), configuration);
    }

    // The service the program starts refuses to (a typing slip in market.conf stops it): the
    // dialog shows its reason in its own words, and the sources label says so, rather than
    // leaving the runs silently empty.
    void aServiceThatRefusesToStartIsShownWithItsReason() {
        const QByteArray slip = "[spending]\ndaycap_usd = 1\n";
        WriteAll(configuration_, slip);
        const BundledServiceLaunch launch = CurrentBundledServiceLaunch();
        CurrentBundledServiceLaunch().program = QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market");
        DataSourcesDialog dialog(&service_, configuration_);
        modal::execWith(&dialog, [&] {
            WhenReady(&dialog, [&] {
                QCOMPARE(Find<QLabel>(dialog, "MessageLabel")->text(),
                         "The data service refused to start: corvendi-market: " + configuration_ +
                             ", line 2: unknown key daycap_usd in [spending]; did you mean "
                             "day_cap_usd?");
                Find<QPushButton>(dialog, "CancelBtn")->click();
            });
        });
        Form1->SourcesLabel->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(Form1->SourcesLabel->text(),
                                  QStringLiteral("The data service refused to start: see Data "
                                                 "sources"),
                                  20'000);
        CurrentBundledServiceLaunch() = launch;
        QCOMPARE(ReadAll(configuration_), slip);
    }

    void cleanupTestCase() { DestroyForms(); }

private:
    QTemporaryDir home_;
    QString socket_;
    QString configuration_;
    ServiceSettingsClient service_;
};

} // namespace

QTEST_MAIN(DataSourcesDialogTest)
#include "data_sources_dialog_test.moc"
