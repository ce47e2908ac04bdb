// End to end from the user's side: the main window and its Data sources dialog with the real
// corvendi-market, which the program starts itself on the per-user socket in a fresh runtime
// folder, and search providers faked on 127.0.0.1. A keyword file added in the dialog gives the
// next run its terms and figures, and one it cannot read is refused, as is a typing slip in
// market.conf, in the service's own words; a provider's Test shows what the service's check
// found; the status bar's label follows the sources, a spending cap and a failing provider.
// Home, configuration, cache and runtime folders are the test's own, and no D-Bus session runs,
// so the credentials go to the private file.

#include "app/DataSourcesLabel.h"
#include "app/Forms.h"
#include "app/StatusLine.h"
#include "app/Unit1.h"
#include "dataservice/BundledService.h"
#include "dataservice/DataSourcesSettings.h"
#include "dataservice/ServiceHosts.h"
#include "dataservice/ServiceSettingsClient.h"
#include "dialogs/DataSourcesDialog.h"
#include "market/tests/FakeProviderServer.h"
#include "research/ResearchState.h"
#include "results/ResultsTable.h"
#include "support/DialogControls.h"
#include "support/ModalDialogs.h"
#include "support/ProgramWindows.h"
#include "support/ServiceOnSocket.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <map>

namespace {

const QString kServiceProgram = QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market");

// A keyword tool's export: searches for every term, page counts for some. The eBook button's
// seed is "learn"; "guitar chords" does not hold it.
const QByteArray kKeywordExport = "Keyword,Avg. monthly searches,Results\r\n"
                                  "guitar chords,9900,300000\r\n"
                                  "learn guitar,5400,1200000\r\n"
                                  "learn french,4400,\r\n"
                                  "learn to code,2900,\r\n"
                                  "learn piano online,1300,85000\r\n";

// The page counts the fake search provider knows, for the terms the file has none for.
const std::map<std::string, long long> kSearchCounts = {{"learn french", 44000},
                                                        {"learn to code", 29000}};

const std::string kGoodSerpApiKey = "serp-good-7f3a19";
const std::string kBadSerpApiKey = "serp-bad-91c2d4";
const std::string kDataForSeoLogin = "me@example.com";
const std::string kGoodDataForSeoPassword = "dfs-good-5e8b";
const std::string kBadDataForSeoPassword = "dfs-bad-03a7";

std::string QueryValue(const std::string& target, const QString& name) {
    QString query = QString::fromStdString(target.substr(target.find('?') + 1));
    query.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded).toStdString();
}

// SerpApi as the service meets it: the account check and searches, for one good key. A refused
// key is named in the error text, as some services do, so that the test sees it kept out.
FakeProviderServer::Reply SerpApiAnswer(const FakeProviderServer::Request& request) {
    const std::string key = QueryValue(request.target, QStringLiteral("api_key"));
    if (key != kGoodSerpApiKey)
        return FakeProviderServer::Reply::json(R"({"error":"Invalid API key: )" + key + R"("})",
                                               401);
    if (request.path() == "/account.json")
        return FakeProviderServer::Reply::json(
            R"({"account_id":"42","plan_searches_left":250,"total_searches_left":250})");
    if (request.path() == "/search.json") {
        std::string phrase = QueryValue(request.target, QStringLiteral("q"));
        if (phrase.size() >= 2 && phrase.front() == '"' && phrase.back() == '"')
            phrase = phrase.substr(1, phrase.size() - 2);
        const auto found = kSearchCounts.find(phrase);
        const long long count = found == kSearchCounts.end() ? 7 : found->second;
        return FakeProviderServer::Reply::json(R"({"search_information":{"total_results":)" +
                                               std::to_string(count) + "}}");
    }
    return FakeProviderServer::Reply::json(R"({"error":"no such page"})", 404);
}

// DataForSEO's account request, with HTTP basic authentication.
FakeProviderServer::Reply DataForSeoAnswer(const FakeProviderServer::Request& request) {
    const std::string good =
        "Basic " + QByteArray::fromStdString(kDataForSeoLogin + ":" + kGoodDataForSeoPassword)
                       .toBase64()
                       .toStdString();
    if (request.header("Authorization") != good)
        return FakeProviderServer::Reply::json(
            R"({"status_code":40100,"status_message":)"
            R"("You are not authorized to access this resource.","cost":0,"tasks":[]})",
            401);
    return FakeProviderServer::Reply::json(
        R"({"version":"0.1","status_code":20000,"status_message":"Ok.","cost":0,"tasks_count":1,)"
        R"("tasks_error":0,"tasks":[{"id":"1","status_code":20000,"status_message":"Ok.",)"
        R"("cost":0,"result_count":1,"result":[{"login":"me","money":{"balance":12.5}}]}]})");
}

struct ExpectedRow {
    QByteArray topic;
    QByteArray demand;
    QByteArray supply; // "?" where no source has a count
};

QList<ExpectedRow> TableRows() {
    QList<ExpectedRow> rows;
    const ResultsTable& table = Form1->resultsTable();
    for (int i = 0; i < table.count(); ++i) {
        const ResultRow& row = table.rowAt(i);
        rows.append(
            {row.topic, row.values.value(ResultRow::Demand), row.values.value(ResultRow::Supply)});
    }
    return rows;
}

void CompareRows(const QList<ExpectedRow>& actual, const QList<ExpectedRow>& expected) {
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i].topic, expected[i].topic);
        QCOMPARE(actual[i].demand, expected[i].demand);
        QCOMPARE(actual[i].supply, expected[i].supply);
    }
}

// The eBook button as the user presses it; should the run never end, Stop ends it so that the
// checks that follow report it.
void RunEBook() {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { StopRequested = true; });
    guard.start(60'000);
    QTest::mouseClick(Form1->eBookBtn, Qt::LeftButton);
}

class DataSourcesEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        const QString runtime = home_.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("HOME", QFile::encodeName(home_.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home_.filePath(QStringLiteral("cache"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        // No Secret Service to reach: the credentials go to the private file, for the dialog
        // and for the service it starts alike.
        for (const char* name :
             {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "CORVENDI_DATAFORSEO_LOGIN",
              "CORVENDI_DATAFORSEO_PASSWORD", "CORVENDI_SERPAPI_KEY",
              "CORVENDI_GOOGLE_ADS_REFRESH_TOKEN", "CORVENDI_GOOGLE_ADS_CLIENT_SECRET"})
            qunsetenv(name);

        // The test program sits beside corvendi-market, as the installed program does; the
        // support library's guard against starting services is lifted for this one.
        QCOMPARE(ServiceProgramPath(), kServiceProgram);
        CurrentBundledServiceLaunch().program = ServiceProgramPath();
        socket_ = QFile::encodeName(runtime + QStringLiteral("/corvendi/market.sock"));
        QCOMPARE(BundledServiceSocketPath(), socket_);
        // The default build names no service host and takes the socket road; a build that
        // names hosts is sent down it all the same, since only the socket has the status.
        if (CurrentServiceHosts().localSocket.isEmpty())
            CurrentServiceHosts() = {kBundledServiceHost, kBundledServiceHost, socket_};
        QCOMPARE(CurrentServiceHosts().localSocket, socket_);
        QVERIFY(!ServiceAnswersOn(socket_));

        // The providers' addresses are the one thing set by hand: never a real provider.
        configuration_ = ServiceConfigurationPath();
        QVERIFY(configuration_.startsWith(home_.path()));
        QVERIFY(QDir().mkpath(QFileInfo(configuration_).absolutePath()));
        QVERIFY(writeAll(configuration_,
                         "[serpapi]\nbase_url=" + QByteArray::fromStdString(serpApi_.baseUrl()) +
                             "\n\n[dataforseo]\nbase_url=" +
                             QByteArray::fromStdString(dataForSeo_.baseUrl()) + "\n"));
        keywordFile_ = home_.filePath(QStringLiteral("keyword-planner.csv"));
        QVERIFY(writeAll(keywordFile_, kKeywordExport));

        QVERIFY(ShowProgramWindows());
    }

    void cleanupTestCase() {
        DestroyForms();
        QVERIFY2(EndServiceOn(socket_), "the data service the program started did not end");
    }

    // At start the label asks the service; none runs, so the program starts its own, which
    // answers from the demo market.
    void theProgramStartsItsServiceOnTheSocket() {
        settleLabel();
        QCOMPARE(Form1->SourcesLabel->text(), QStringLiteral("Demo data (synthetic)"));
        QVERIFY(Form1->SourcesLabel->isVisible());
        const pid_t service = ServiceProcessOn(socket_);
        QVERIFY(service > 0);
        const QByteArray commandLine =
            readAll(QStringLiteral("/proc/%1/cmdline").arg(service)).replace('\0', ' ');
        QCOMPARE(commandLine,
                 kServiceProgram.toUtf8() + " --socket " + socket_ + " --idle-exit 600 ");
        QCOMPARE(QFileInfo(QString::fromUtf8(socket_)).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    // The new user's road: Add... an export, OK, eBook. Nothing else is touched in the dialog.
    void anAddedKeywordFileGivesTheNextRunItsTerms() {
        const int result = withDataSourcesDialog([this](DataSourcesDialog& dialog) {
            dialog.chooseFiles = [this] { return QStringList{keywordFile_}; };
            Find<QPushButton>(dialog, "AddFileBtn")->click();
            Find<QPushButton>(dialog, "OkBtn")->click();
            waitForTheAnswerToOk(dialog);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        settleLabel(); // asked again once the dialog has closed
        // The table holds nothing from the files yet: their figures come with the next run.
        QCOMPARE(Form1->SourcesLabel->text(),
                 QStringLiteral("Data: your keyword files (from the next run)"));

        RunEBook();
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
        // The file's terms holding the seed, most searched first, with the file's figures; the
        // terms it has no page count for show "?" rather than an invented number.
        CompareRows(TableRows(), {{"learn guitar", "5400", "1200000"},
                                  {"learn french", "4400", "?"},
                                  {"learn to code", "2900", "?"},
                                  {"learn piano online", "1300", "85000"}});
        if (QTest::currentTestFailed())
            return;
        settleLabel();
        QCOMPARE(Form1->SourcesLabel->text(), QStringLiteral("Data: your keyword files"));
        QCOMPARE(serpApi_.requestCount(), std::size_t(0)); // no provider chosen, none asked

        // Opened again, the dialog shows the service's report on the file.
        withDataSourcesDialog([this](DataSourcesDialog& dialog) {
            QCOMPARE(Find<QListWidget>(dialog, "KeywordFiles")->count(), 1);
            const QString line = Find<QListWidget>(dialog, "KeywordFiles")->item(0)->text();
            QVERIFY2(line.startsWith(keywordFile_ + QLatin1Char('\n')), qPrintable(line));
            QVERIFY2(line.contains(QLatin1String("5 terms")), qPrintable(line));
            Find<QPushButton>(dialog, "CancelBtn")->click();
        });
    }

    // A file the service cannot read: it refuses the settings, the dialog stays open naming
    // the reason, and the configuration in force stays, on disk and in the service.
    void aFileTheServiceCannotReadChangesNothing() {
        const QByteArray before = readAll(configuration_);
        const QString missing = home_.filePath(QStringLiteral("gone.csv"));
        bool stayedOpen = false;
        QString message;
        const int result = withDataSourcesDialog([&](DataSourcesDialog& dialog) {
            dialog.chooseFiles = [&missing] { return QStringList{missing}; };
            Find<QPushButton>(dialog, "AddFileBtn")->click();
            Find<QPushButton>(dialog, "OkBtn")->click();
            waitForTheAnswerToOk(dialog);
            stayedOpen = dialog.isVisible();
            message = Find<QLabel>(dialog, "MessageLabel")->text();
            Find<QPushButton>(dialog, "CancelBtn")->click();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(stayedOpen);
        QVERIFY2(message.startsWith(QLatin1String("The data service refused these settings: ")) &&
                     message.contains(missing),
                 qPrintable(message));
        QCOMPARE(readAll(configuration_), before);
        settleLabel();
        QCOMPARE(Form1->SourcesLabel->text(), QStringLiteral("Data: your keyword files"));
    }

    // A typing slip of the user's own in market.conf: the service refuses the settings naming
    // the file, the line and the key it guesses was meant, the dialog shows those words as
    // they are, and the file stays as the user wrote it.
    void aTypingSlipInTheFileIsShownInTheServicesWords() {
        const QByteArray before = readAll(configuration_);
        const QByteArray withSlip = before + "\n[spending]\ndaycap_usd = 0.5\n";
        QVERIFY(writeAll(configuration_, withSlip));
        QString message;
        const int result = withDataSourcesDialog([&](DataSourcesDialog& dialog) {
            Find<QDoubleSpinBox>(dialog, "RunCapBox")->setValue(3);
            Find<QPushButton>(dialog, "OkBtn")->click();
            waitForTheAnswerToOk(dialog);
            message = Find<QLabel>(dialog, "MessageLabel")->text();
            Find<QPushButton>(dialog, "CancelBtn")->click();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(message, QStringLiteral("The data service refused these settings: %1, line %2: "
                                         "unknown key daycap_usd in [spending]; did you mean "
                                         "day_cap_usd?")
                              .arg(configuration_)
                              .arg(withSlip.count('\n')));
        QCOMPARE(readAll(configuration_), withSlip);
        QVERIFY(writeAll(configuration_, before));
    }

    // A file the user wrote by hand: OK with one value changed leaves every other byte as it was
    // (comments, blank lines, the spacing around "=", a key the dialog knows nothing of), and
    // the service has the new value in force.
    void aHandWrittenFileKeepsAllButTheChangedValue() {
        const QByteArray before = readAll(configuration_);
        const QByteArray handWritten = before + "\n# my own notes, kept by hand\n\n"
                                                "[cache]\n; a month is fresh enough for me\n"
                                                "demand_days   =   30\n\n"
                                                "[spending]\n# per run\nrun_cap_usd = 1.00\n";
        QVERIFY(writeAll(configuration_, handWritten));
        const int result = withDataSourcesDialog([&](DataSourcesDialog& dialog) {
            QCOMPARE(Find<QDoubleSpinBox>(dialog, "RunCapBox")->value(), 1.0);
            Find<QDoubleSpinBox>(dialog, "RunCapBox")->setValue(3);
            Find<QPushButton>(dialog, "OkBtn")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20'000);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QByteArray expected = handWritten;
        expected.replace("run_cap_usd = 1.00", "run_cap_usd = 3.00");
        QCOMPARE(readAll(configuration_), expected);

        ServiceSettingsClient client;
        QSignalSpy read(&client, &ServiceSettingsClient::settingsRead);
        client.read();
        QTRY_COMPARE_WITH_TIMEOUT(read.count(), 1, 20'000);
        const auto settings = read.first().first().value<ServiceSettingsView>();
        QCOMPARE(settings.value(QStringLiteral("spending"), QStringLiteral("run_cap_usd")),
                 std::optional<QString>(QStringLiteral("3.00")));
        QCOMPARE(settings.value(QStringLiteral("cache"), QStringLiteral("demand_days")),
                 std::optional<QString>(QStringLiteral("30")));
        QVERIFY(writeAll(configuration_, before));
    }

    void testShowsWhatTheServicesCheckFound_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("shown");
        QTest::newRow("SerpApi, good key")
            << "serpapi" << QString::fromStdString(kGoodSerpApiKey) << "ok, cost $0.000";
        QTest::newRow("SerpApi, refused key")
            << "serpapi" << QString::fromStdString(kBadSerpApiKey)
            << "bad credentials (SerpApi: bad credentials (HTTP 401): Invalid API key: ***)";
        QTest::newRow("DataForSEO, good password")
            << "dataforseo" << QString::fromStdString(kGoodDataForSeoPassword) << "ok, cost $0.000";
        QTest::newRow("DataForSEO, refused password")
            << "dataforseo" << QString::fromStdString(kBadDataForSeoPassword)
            << "bad credentials (DataForSEO: bad credentials (status 40100): You are not "
               "authorized to access this resource.)";
    }

    // Test runs the service's own check against the fake with what was typed; Cancel then
    // leaves the configuration byte for byte and keeps no credential.
    void testShowsWhatTheServicesCheckFound() {
        QFETCH(QString, provider);
        QFETCH(QString, secret);
        QFETCH(QString, shown);
        const QByteArray before = readAll(configuration_);
        const bool serpApi = provider == QLatin1String("serpapi");
        QString message;
        QString spoken;
        withDataSourcesDialog([&](DataSourcesDialog& dialog) {
            Find<QComboBox>(dialog, "SupplyBox")
                ->setCurrentIndex(Find<QComboBox>(dialog, "SupplyBox")
                                      ->findText(serpApi ? "SerpApi" : "DataForSEO"));
            if (serpApi) {
                Find<QLineEdit>(dialog, "SerpApiKey")->setText(secret);
                Find<QPushButton>(dialog, "SerpApiTestBtn")->click();
            } else {
                Find<QLineEdit>(dialog, "DataForSeoLogin")
                    ->setText(QString::fromStdString(kDataForSeoLogin));
                Find<QLineEdit>(dialog, "DataForSeoPassword")->setText(secret);
                Find<QPushButton>(dialog, "DataForSeoTestBtn")->click();
            }
            // The check's line comes when the service answers.
            QTRY_VERIFY_WITH_TIMEOUT(!Find<QLabel>(dialog, "MessageLabel")
                                          ->text()
                                          .endsWith(QLatin1String("checking...")),
                                     30'000);
            message = Find<QLabel>(dialog, "MessageLabel")->text();
            spoken = Find<QLabel>(dialog, "MessageLabel")->accessibleName();
            Find<QPushButton>(dialog, "CancelBtn")->click();
        });
        // Checked before the text is shown in a failure, so that no secret reaches the output.
        QVERIFY(!message.contains(secret) && !spoken.contains(secret));
        QCOMPARE(message, shown);
        QCOMPARE(readAll(configuration_), before);
        QVERIFY(!QFile::exists(credentialsPath()));
    }

    // SerpApi after the files, for the two terms the file has no page count for. The cache is
    // cleared first, so each case asks SerpApi afresh: a run cap that pays for one search of
    // the two, no cap, and a key SerpApi refuses (the only change: the service must take it).
    void theLabelFollowsWhatTheRunMet_data() {
        QTest::addColumn<double>("runCap");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("searches");
        QTest::addColumn<int>("withoutCount");
        QTest::addColumn<QString>("label");
        const QString good = QString::fromStdString(kGoodSerpApiKey);
        QTest::newRow("run cap") << 0.02 << good << 1 << 1
                                 << "Spending cap reached: 1 term without a count";
        QTest::newRow("no cap") << 0.0 << good << 2 << 0
                                << "Data: your keyword files \u00b7 SerpApi";
        QTest::newRow("refused key")
            << 0.0 << QString::fromStdString(kBadSerpApiKey) << 2 << 2
            << "Failing: SerpApi (bad credentials): 2 terms without a count";
    }

    void theLabelFollowsWhatTheRunMet() {
        QFETCH(double, runCap);
        QFETCH(QString, key);
        QFETCH(int, searches);
        QFETCH(int, withoutCount);
        QFETCH(QString, label);
        const int result = withDataSourcesDialog([&](DataSourcesDialog& dialog) {
            Find<QPushButton>(dialog, "ClearCacheBtn")->click();
            QTRY_COMPARE_WITH_TIMEOUT(
                Find<QLabel>(dialog, "MessageLabel")->text(),
                QStringLiteral("The cache is cleared: the next runs ask the providers again."),
                20'000);
            Find<QComboBox>(dialog, "SupplyBox")
                ->setCurrentIndex(Find<QComboBox>(dialog, "SupplyBox")->findText("SerpApi"));
            Find<QLineEdit>(dialog, "SerpApiKey")->setText(key);
            Find<QDoubleSpinBox>(dialog, "RunCapBox")->setValue(runCap); // a search costs $0.015
            Find<QPushButton>(dialog, "OkBtn")->click();
            waitForTheAnswerToOk(dialog);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // SerpApi is new beside the files the first time only; later rows change the cap or
        // the key, and the sources of the figures on screen stay the same.
        settleLabel();
        QCOMPARE(Form1->SourcesLabel->text(),
                 QStringLiteral("Data: your keyword files \u00b7 SerpApi") +
                     (QTest::currentDataTag() == QLatin1String("run cap")
                          ? QStringLiteral(" (from the next run)")
                          : QString()));
        QVERIFY(readAll(credentialsPath()).contains(key.toUtf8()));
        QCOMPARE(QFile::permissions(credentialsPath()) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        const std::size_t searchesBefore = searchRequests();
        RunEBook();
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
        QCOMPARE(searchRequests() - searchesBefore, std::size_t(searches));
        // Each term has its count from the file or from SerpApi, or "?".
        const QList<ExpectedRow> rows = TableRows();
        const QList<ExpectedRow> full = {{"learn guitar", "5400", "1200000"},
                                         {"learn french", "4400", "44000"},
                                         {"learn to code", "2900", "29000"},
                                         {"learn piano online", "1300", "85000"}};
        QCOMPARE(rows.size(), full.size());
        int missing = 0;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].topic, full[i].topic);
            QCOMPARE(rows[i].demand, full[i].demand);
            if (rows[i].supply == "?")
                ++missing;
            else
                QCOMPARE(rows[i].supply, full[i].supply);
        }
        QCOMPARE(missing, withoutCount);
        settleLabel();
        QCOMPARE(Form1->SourcesLabel->text(), label);
        QCOMPARE(Form1->StatusBar1->text(), QStringLiteral("Research Done!"));
        // The file's own counts are never bought.
        for (const FakeProviderServer::Request& request : serpApi_.requests())
            QVERIFY(request.path() != "/search.json" ||
                    QueryValue(request.target, QStringLiteral("q")) != "\"learn guitar\"");
    }

    // A keyword file moved away while no service ran: the service started for the next run
    // leaves it out, the run finds no terms, the label names the file and the dialog gives the
    // service's reason beside it.
    void aKeywordFileMovedAwayIsNamed() {
        const QString moved = keywordFile_ + QStringLiteral(".moved");
        QVERIFY(QFile::rename(keywordFile_, moved));
        QVERIFY(EndServiceOn(socket_));
        RunEBook();
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
        QCOMPARE(Form1->resultsTable().count(), 0);
        settleLabel();
        QCOMPARE(Form1->SourcesLabel->text(),
                 QStringLiteral("Keyword file missing: keyword-planner.csv"));
        QString line;
        withDataSourcesDialog([&line](DataSourcesDialog& dialog) {
            QCOMPARE(Find<QListWidget>(dialog, "KeywordFiles")->count(), 1);
            line = Find<QListWidget>(dialog, "KeywordFiles")->item(0)->text();
            Find<QPushButton>(dialog, "CancelBtn")->click();
        });
        QVERIFY(QFile::rename(moved, keywordFile_));
        QCOMPARE(line,
                 keywordFile_ +
                     QStringLiteral("\nnot used: cannot be opened: No such file or directory"));
    }

    // With the last keyword file removed the files answer nothing, and the label stops naming
    // them at once.
    void theLastFileRemovedIsNoLongerNamed() {
        const int result = withDataSourcesDialog([](DataSourcesDialog& dialog) {
            QCOMPARE(Find<QListWidget>(dialog, "KeywordFiles")->count(), 1);
            Find<QListWidget>(dialog, "KeywordFiles")->setCurrentRow(0);
            Find<QPushButton>(dialog, "RemoveFileBtn")->click();
            Find<QPushButton>(dialog, "OkBtn")->click();
            waitForTheAnswerToOk(dialog);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        settleLabel();
        const QString label = Form1->SourcesLabel->text();
        QVERIFY2(!label.contains(QLatin1String("keyword files")), qPrintable(label));
        QVERIFY2(label.startsWith(QLatin1String("Data: ")) &&
                     label.contains(QLatin1String("SerpApi")),
                 qPrintable(label));
    }

private:
    // Chooses File > Data sources... as the user does and runs Body once the dialog shows; a
    // safety timer closes it should Body leave it open. The dialog's result.
    int withDataSourcesDialog(const std::function<void(DataSourcesDialog&)>& body) {
        auto* item = Form1->findChild<QAction*>(QStringLiteral("DataSources1"));
        if (!item) {
            QTest::qFail("no File > Data sources... item", __FILE__, __LINE__);
            return -1;
        }
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&poll, &body] {
            DataSourcesDialog* dialog = Form1->DataSourcesForm;
            if (!dialog || !dialog->isVisible() ||
                !Find<QPushButton>(*dialog, "OkBtn")->isEnabled())
                return; // not open yet, or still filled from the service's answers
            poll.stop();
            body(*dialog);
            // A failed check leaves the dialog open: closed here, not by the safety timer.
            if (dialog->isVisible()) {
                if (!QTest::currentTestFailed())
                    QTest::qFail("the dialog stayed open", __FILE__, __LINE__);
                dialog->done(QDialog::Rejected);
            }
        });
        bool safetyFired = false;
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, [&safetyFired] {
            safetyFired = true;
            modal::closeAllDialogs();
        });
        poll.start();
        safety.start(60'000);
        item->trigger();
        if (safetyFired)
            QTest::qFail("the dialog was still open when the safety timer fired", __FILE__,
                         __LINE__);
        return Form1->DataSourcesForm ? Form1->DataSourcesForm->result() : -1;
    }

    // OK hands the changes to the service and waits for its answers: the dialog closes once
    // they are kept, or enables OK again beside the reason they are not.
    static void waitForTheAnswerToOk(DataSourcesDialog& dialog) {
        QTRY_VERIFY_WITH_TIMEOUT(
            !dialog.isVisible() || Find<QPushButton>(dialog, "OkBtn")->isEnabled(), 20'000);
    }

    static void settleLabel() {
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->SourcesLabel->refreshing(), 20'000);
        QCoreApplication::processEvents();
    }

    QString credentialsPath() const {
        return QFileInfo(configuration_).absolutePath() + QStringLiteral("/credentials");
    }

    std::size_t searchRequests() const {
        std::size_t count = 0;
        for (const FakeProviderServer::Request& request : serpApi_.requests())
            count += request.path() == "/search.json" ? 1 : 0;
        return count;
    }

    QTemporaryDir home_;
    FakeProviderServer serpApi_{SerpApiAnswer};
    FakeProviderServer dataForSeo_{DataForSeoAnswer};
    QByteArray socket_;
    QString configuration_;
    QString keywordFile_;
};

} // namespace

QTEST_MAIN(DataSourcesEndToEndTest)
#include "data_sources_end_to_end_test.moc"
