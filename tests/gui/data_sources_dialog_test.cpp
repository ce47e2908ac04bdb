// File > Data sources...: the dialog edits the data service's configuration and credentials.
// OK writes them and asks the service (a fake on a Unix socket) to reload; a refusal puts the
// old file back and names the reason; Cancel leaves the file byte for byte; Test runs the
// service's check (the real one, against a fake provider) with the entered credentials.

#include "app/DataSourcesLabel.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "dataservice/BundledService.h"
#include "dataservice/ServiceHosts.h"
#include "dataservice/ServiceSettingsClient.h"
#include "dialogs/DataSourcesDialog.h"
#include "market/tests/FakeProviderServer.h"
#include "research/ServiceConfiguration.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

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

    // The row's "configuration" written, the dialog opened on it and Change done: the boxes
    // show the row's "demand" and "supply", and Cancel leaves the file as it was.
    void choicesAfter(const std::function<void(DataSourcesDialog&)>& change) {
        QFETCH(QByteArray, configuration);
        QFETCH(QString, demand);
        QFETCH(QString, supply);
        WriteAll(configuration_, configuration);
        DataSourcesDialog dialog(&service_, configuration_);
        modal::execWith(&dialog, [&] {
            modal::whenShown(&dialog, [&] {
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
            if (!dialog || !dialog->isVisible()) {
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
            modal::whenShown(&dialog, [&dialog] {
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
            modal::whenShown(&dialog, [&dialog] {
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
            modal::whenShown(&dialog, [&dialog] { Find<QPushButton>(dialog, "OkBtn")->click(); });
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(ReadAll(configuration_), configuration);
    }

    void okWritesTheChoicesAndAsksTheServiceToReload() {
        RawHttpServer service(socket_.toStdString());
        service.setHandler([](const std::string& request) {
            const std::string target = RawHttpServer::targetOf(request);
            if (target == "/corvendi/status")
                return RawHttpServer::response(
                    "HTTP/1.1 200 OK",
                    R"({"synthetic":false,"files":[],"spending":{"month_usd":1.25}})");
            return RawHttpServer::response("HTTP/1.1 200 OK", R"({"ok":true})");
        });
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&dialog] {
            modal::whenShown(&dialog, [&dialog] {
                QCOMPARE(Find<QLabel>(dialog, "MonthSpentLabel")->text(),
                         QStringLiteral("$1.25 spent so far"));
                dialog.chooseFiles = [] { return QStringList{"/data/planner.csv"}; };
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
        const ServiceConfiguration written = ReadServiceConfiguration(configuration_);
        QCOMPARE(written.keywordFiles, QStringList{"/data/planner.csv"});
        QCOMPARE(written.demand, QStringList{"files"});
        QCOMPARE(written.supply, (QStringList{"files", "serpapi"}));
        QVERIFY(ReadAll(configuration_).contains("base_url=http://127.0.0.1:9/")); // kept
        bool reloaded = false;
        for (const std::string& request : service.requests())
            reloaded = reloaded || request.rfind("POST /corvendi/reload ", 0) == 0;
        QVERIFY(reloaded);
        const QString credentials = QFileInfo(configuration_).absolutePath() + "/credentials";
        QVERIFY(ReadAll(credentials).contains("key = secret-key"));
        QCOMPARE(QFile::permissions(credentials) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }

    // The extra sources show the service's prices; the cost of a run follows the ticks at once,
    // and OK writes them to [signals].
    void theExtraSourcesShowTheirPricesAndTheCostOfARun() {
        WriteAll(configuration_, kOriginal + "\n[signals]\ndifficulty = 1\n");
        RawHttpServer service(socket_.toStdString());
        service.setHandler([](const std::string& request) {
            if (RawHttpServer::targetOf(request) == "/corvendi/status")
                return RawHttpServer::response(
                    "HTTP/1.1 200 OK",
                    R"({"synthetic":false,"files":[],"spending":{"month_usd":0,)"
                    R"("run_of_1000_terms_usd":15.11,"prices_checked":"2026-12-13",)"
                    R"("extra_sources":[{"key":"difficulty","label":"DataForSEO Labs",)"
                    R"("run_of_1000_terms_usd":0.11,"counted":true},)"
                    R"({"key":"top_ten","label":"DataForSEO SERP",)"
                    R"("run_of_1000_terms_usd":2,"counted":false}]}})");
            return RawHttpServer::response("HTTP/1.1 200 OK", R"({"ok":true})");
        });
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&dialog] {
            modal::whenShown(&dialog, [&dialog] {
                auto* difficulty = Find<QCheckBox>(dialog, "DifficultyCheck");
                auto* topTen = Find<QCheckBox>(dialog, "TopTenCheck");
                auto* cost = Find<QLabel>(dialog, "RunCostLabel");
                QCOMPARE(difficulty->text(), QStringLiteral("Keyword difficulty (DataForSEO Labs, "
                                                            "$0.11 per 1,000 terms)"));
                QCOMPARE(
                    topTen->text(),
                    QStringLiteral("Top ten results (DataForSEO SERP, $2.00 per 1,000 terms)"));
                QVERIFY(difficulty->isChecked());
                QVERIFY(!topTen->isChecked());
                QCOMPARE(cost->text(), QStringLiteral("A run of 1,000 terms costs about $15.11 "
                                                      "(prices of 2026-12-13)"));
                topTen->click();
                QCOMPARE(cost->text(), QStringLiteral("A run of 1,000 terms costs about $17.11 "
                                                      "(prices of 2026-12-13)"));
                difficulty->click();
                QCOMPARE(cost->text(), QStringLiteral("A run of 1,000 terms costs about $17.00 "
                                                      "(prices of 2026-12-13)"));
                Find<QPushButton>(dialog, "OkBtn")->click();
            });
        });
        QCOMPARE(result, int(QDialog::Accepted));
        const ServiceConfiguration written = ReadServiceConfiguration(configuration_);
        QVERIFY(!written.difficultySource);
        QVERIFY(written.topTenSource);
        QVERIFY(ReadAll(configuration_).contains("top_ten = 1"));
    }

    // Without a service the sources stay off and unpriced: the window has no prices of its own.
    void withoutAServiceTheExtraSourcesAreOffAndUnpriced() {
        DataSourcesDialog dialog(&service_, configuration_);
        modal::execWith(&dialog, [&dialog] {
            modal::whenShown(&dialog, [&dialog] {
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

    // The service reads credentials only when it reloads: a new key alone, with the file as
    // it was, still asks for that, and leaves the file byte for byte.
    void aNewKeyAloneAsksTheServiceToReload() {
        RawHttpServer service(socket_.toStdString());
        service.setHandler([](const std::string& request) {
            if (RawHttpServer::targetOf(request) == "/corvendi/status")
                return RawHttpServer::response("HTTP/1.1 200 OK",
                                               R"({"synthetic":false,"files":[]})");
            return RawHttpServer::response("HTTP/1.1 200 OK", R"({"ok":true})");
        });
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&dialog] {
            modal::whenShown(&dialog, [&dialog] {
                Find<QLineEdit>(dialog, "SerpApiKey")->setText("a-new-key");
                Find<QPushButton>(dialog, "OkBtn")->click();
            });
        });
        QCOMPARE(result, int(QDialog::Accepted));
        bool reloaded = false;
        for (const std::string& request : service.requests())
            reloaded = reloaded || request.rfind("POST /corvendi/reload ", 0) == 0;
        QVERIFY(reloaded);
        QCOMPARE(ReadAll(configuration_), kOriginal);
        QVERIFY(ReadAll(QFileInfo(configuration_).absolutePath() + "/credentials")
                    .contains("key = a-new-key"));
    }

    void aRefusedConfigurationPutsTheOldFileBackAndSaysWhy() {
        RawHttpServer service(socket_.toStdString());
        service.setHandler([](const std::string& request) {
            if (request.rfind("POST /corvendi/reload ", 0) == 0)
                return RawHttpServer::response("HTTP/1.1 422 Unprocessable Entity",
                                               R"({"ok":false,"error":"no such file: /nope.csv"})");
            return RawHttpServer::response("HTTP/1.1 200 OK", R"({"synthetic":true})");
        });
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&dialog] {
            modal::whenShown(&dialog, [&dialog] {
                dialog.chooseFiles = [] { return QStringList{"/nope.csv"}; };
                Find<QPushButton>(dialog, "AddFileBtn")->click();
                Find<QPushButton>(dialog, "OkBtn")->click();
                QVERIFY(dialog.isVisible());
                QCOMPARE(Find<QLabel>(dialog, "MessageLabel")->text(),
                         QStringLiteral(
                             "The data service refused these settings: no such file: /nope.csv"));
                Find<QPushButton>(dialog, "CancelBtn")->click();
            });
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(ReadAll(configuration_), kOriginal);
    }

    // A build that names its hosts asks a service it does not manage: nothing is asked of it,
    // OK keeps the settings for corvendi-market's next start, Clear cache says why it cannot.
    void aBuildWithNamedHostsKeepsTheSettingsWithoutAskingItsService() {
        RawHttpServer service; // 127.0.0.1, as such a build would ask
        service.setHandler([](const std::string&) {
            return RawHttpServer::response("HTTP/1.1 405 Method Not Allowed", "");
        });
        const ServiceHosts bundled = CurrentServiceHosts();
        const QByteArray host = QByteArray::fromStdString(service.hostPort());
        CurrentServiceHosts() = {host, host};
        DataSourcesDialog dialog(&service_, configuration_);
        const int result = modal::execWith(&dialog, [&] {
            modal::whenShown(&dialog, [&] {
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
        QCOMPARE(ReadServiceConfiguration(configuration_).supply,
                 (QStringList{"files", "serpapi"}));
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
            modal::whenShown(&dialog, [&] {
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
            modal::whenShown(&dialog, [&] {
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
