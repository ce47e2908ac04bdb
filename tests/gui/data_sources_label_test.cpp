// The status bar's label naming where the figures come from, read from the data service's
// status on its socket: at start, after each run; hidden for a service that has no status, a
// plain warning when nothing answers. The status text beside it stays as it was.

#include "app/DataSourcesLabel.h"
#include "app/Forms.h"
#include "app/StatusLine.h"
#include "app/Unit1.h"
#include "dataservice/BundledService.h"
#include "dataservice/DataSourcesText.h"
#include "dataservice/ServiceHosts.h"
#include "dataservice/ServiceRequest.h"
#include "dialogs/AnalUnit.h"
#include "results/ResultsTable.h"
#include "support/MarketProcess.h"
#include "support/ModalDialogs.h"
#include "support/ProgramWindows.h"
#include "support/RawHttpServer.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>

namespace {

const std::string kCleanRun =
    R"("last_run":{"seed":"","cap_reached":"","terms_without_count":0,"failing":[]})";
// DataForSEO alone, after a run that met nothing.
const std::string kDataForSeo =
    R"({"synthetic":false,"demand":[{"id":"dataforseo","label":"DataForSEO"}],"supply":[],)" +
    kCleanRun + "}";

// A data service on a Unix socket: the status it is told to give, and two suggestions with
// their page counts for any seed.
class FakeDataService {
public:
    // The server listens on the socket path in the file system's encoding, and every request it
    // receives goes to answer(). The mutex_ member guards both status strings between the setters
    // below and answer().
    explicit FakeDataService(const QString& socketPath)
        : server(QFile::encodeName(socketPath).toStdString()) {
        server.setHandler([this](const std::string& request) { return answer(request); });
    }

    // An empty status makes answer() reply 404 to the status request. The row "someone else's
    // service" relies on this.
    void setStatus(std::string status) {
        std::lock_guard lock(mutex_);
        status_ = std::move(status);
    }
    // The status that follows the next suggestion request, as a run would leave it.
    void setStatusAfterRun(std::string status) {
        std::lock_guard lock(mutex_);
        afterRun_ = std::move(status);
    }

    RawHttpServer server;

private:
    // Builds the reply from the request target. The target string is computed before the lock is
    // taken, so only the reads and writes of the two status strings are serialised.
    std::string answer(const std::string& request) {
        const std::string target = RawHttpServer::targetOf(request);
        std::lock_guard lock(mutex_);
        // Status requests get the stored JSON. An empty status gets a 404 with a plain-text body
        // instead, which is how a service without a status is imitated.
        if (target == "/corvendi/status") {
            if (status_.empty())
                return RawHttpServer::response("HTTP/1.1 404 Not Found", "No such page here.");
            return RawHttpServer::response("HTTP/1.1 200 OK", status_,
                                           "Content-Type: application/json\r\n");
        }
        // rfind(..., 0) == 0 is a prefix test. For example, "/d/searchinventory/suggestion/learn"
        // matches, whatever seed follows the slash.
        if (target.rfind("/d/searchinventory/suggestion/", 0) == 0) {
            // Copying afterRun_ into status_ here means the status the label reads after a run is
            // the post-run one, with no extra call from the test.
            if (!afterRun_.empty())
                status_ = afterRun_;
            return RawHttpServer::okResponse(
                "<p>Searches done in November</p>"
                "<tr><td>&nbsp;900</td><td>&nbsp;<a href='x'>learn chess</a></td></tr>"
                "<tr><td>&nbsp;700</td><td>&nbsp;<a href='x'>learn go</a></td></tr>");
        }
        // Any other target, such as a results lookup, gets one fixed page whatever the query.
        return RawHttpServer::okResponse("<p>Results 1 - 10 of about 1,000 for <b>x</b>");
    }

    std::mutex mutex_;
    std::string status_;
    std::string afterRun_;
};

// Returns an empty string when Qt finds no accessible interface for the widget, so a comparison
// against a real name then fails instead of crashing.
QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

class DataSourcesLabelTest : public QObject {
    Q_OBJECT

private slots:
    // The third host entry is the temporary socket, so every FakeDataService built later on
    // socketPath_ is what the program reaches. Until one is built, nothing listens there. runtime_
    // must be valid before filePath() gives a usable path.
    void initTestCase() {
        QVERIFY(runtime_.isValid());
        socketPath_ = runtime_.filePath(QStringLiteral("market.sock"));
        CurrentServiceHosts() = {kBundledServiceHost, kBundledServiceHost,
                                 QFile::encodeName(socketPath_)};
        QVERIFY(ShowProgramWindows());
    }

    // The label is found as a child of the status bar by its object name, and must lie entirely
    // right of the status text's geometry.
    void theLabelSitsAtTheRightUnderANameOfItsOwn() {
        DataSourcesLabel* label = Form1->SourcesLabel;
        QCOMPARE(
            Form1->statusBar()->findChild<DataSourcesLabel*>(QStringLiteral("DataSourcesLabel")),
            label);
        QCOMPARE(AccessibleName(label), QStringLiteral("Data sources"));
        // The label is only checked for visibility after its refresh has finished.
        settle();
        QVERIFY(label->isVisible());
        QVERIFY(label->geometry().left() > Form1->StatusBar1->geometry().right());
    }

    // QtTest runs these slots in declaration order. This one runs before any FakeDataService
    // exists, so the status request gets no answer at all and the label shows its warning.
    void nothingAnsweringSaysSoAndTheStatusTextStays() {
        QCOMPARE(Form1->SourcesLabel->text(), QStringLiteral("No data service: see Data sources"));
        QCOMPARE(Form1->StatusBar1->text(),
                 QStringLiteral("Hi. Please select the future project you wish to accomplish..."));
        // The status text's accessible name mirrors its visible text. The later cap test checks
        // that this still holds after a run.
        QCOMPARE(AccessibleName(Form1->StatusBar1), Form1->StatusBar1->text());
    }

    // Each row gives a status body, whether the label should show, and its expected text. Demand
    // labels come before supply labels, joined by a middle dot.
    void theLabelFollowsTheServicesStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text");
        QTest::newRow("demo") << QString::fromStdString(
                                     R"({"synthetic":true,"demand":[],"supply":[],)" + kCleanRun +
                                     "}")
                              << true << QStringLiteral("Demo data (synthetic)");
        QTest::newRow("providers")
            << QString::fromStdString(
                   R"({"synthetic":false,"demand":[{"id":"dataforseo","label":"DataForSEO"}],)"
                   R"("supply":[{"id":"wikipedia","label":"Wikipedia articles"}],)" +
                   kCleanRun + "}")
            << true << QStringLiteral("Data: DataForSEO \u00b7 Wikipedia articles");
        // A null QString becomes an empty std::string, so the fake answers 404. The label should
        // then hide, and its text is not checked.
        QTest::newRow("someone else's service") << QString() << false << QString();
    }

    // Each row builds its own service, which stops when the row ends. settle() waits for the
    // refresh to finish before anything is compared.
    void theLabelFollowsTheServicesStatus() {
        QFETCH(QString, status);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        FakeDataService service(socketPath_);
        service.setStatus(status.toStdString());
        Form1->SourcesLabel->refresh();
        settle();
        QCOMPARE(Form1->SourcesLabel->isVisible(), visible);
        // Text and description are compared only for a visible label. A hidden label's text is
        // left unasserted.
        if (visible) {
            QCOMPARE(Form1->SourcesLabel->text(), text);
            QCOMPARE(Form1->SourcesLabel->accessibleDescription(), text);
        }
    }

    // The first status names DataForSEO with a clean run. The post-run status takes effect only
    // once the click below has sent a suggestion request.
    void aRunThatMetACapSaysSoAfterwards() {
        FakeDataService service(socketPath_);
        service.setStatus(kDataForSeo);
        Form1->SourcesLabel->refresh();
        settle();
        QCOMPARE(Form1->SourcesLabel->text(), QStringLiteral("Data: DataForSEO"));

        service.setStatusAfterRun(
            R"({"synthetic":false,"demand":[{"id":"dataforseo","label":"DataForSEO"}],"supply":[],)"
            R"("last_run":{"seed":"learn","cap_reached":"month","terms_without_count":212,)"
            R"("failing":[]}})");
        // statusText() is compared straight after the click with no wait. Only the label's own
        // refresh needs settle().
        Form1->eBookBtn->click();
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
        settle();
        // cap_reached "month" with 212 terms_without_count replaces the sources text with this
        // warning. StatusBar1 and its accessible name still show the run's own message.
        QCOMPARE(Form1->SourcesLabel->text(),
                 QStringLiteral("Spending cap reached: 212 terms without a count"));
        QCOMPARE(Form1->StatusBar1->text(), QStringLiteral("Research Done!"));
        QCOMPARE(AccessibleName(Form1->StatusBar1), QStringLiteral("Research Done!"));
    }

    // After new settings the table still holds the figures of the sources before: sources that
    // differ are said to come with the next run, until a run on any road (here the Analyze
    // dialog's). Settings that leave the sources as they were add nothing.
    void newSourcesAreSaidToComeWithTheNextRun() {
        // refreshAfterRun() records DataForSEO as the sources behind the table's figures.
        // refreshForNewSettings() with the same status then changes nothing.
        FakeDataService service(socketPath_);
        service.setStatus(kDataForSeo);
        Form1->SourcesLabel->refreshAfterRun();
        settle();
        QCOMPARE(Form1->SourcesLabel->text(), QStringLiteral("Data: DataForSEO"));
        Form1->SourcesLabel->refreshForNewSettings();
        settle();
        QCOMPARE(Form1->SourcesLabel->text(), QStringLiteral("Data: DataForSEO"));

        // The new settings name different sources, and the expected text names only SerpApi,
        // marked as coming with the next run. Its accessible description must carry the same text.
        service.setStatus(
            R"({"synthetic":false,"demand":[{"id":"files","label":"Your keyword files"}],)"
            R"("supply":[{"id":"files","label":"Your keyword files"},)"
            R"({"id":"serpapi","label":"SerpApi"}],"files":[],)" +
            kCleanRun + "}");
        Form1->SourcesLabel->refreshForNewSettings();
        settle();
        const QString coming = QStringLiteral("Data: SerpApi (from the next run)");
        QCOMPARE(Form1->SourcesLabel->text(), coming);
        QCOMPARE(Form1->SourcesLabel->accessibleDescription(), coming);
        // A plain refresh with no run between keeps the "from the next run" note rather than
        // dropping it.
        Form1->SourcesLabel->refresh(); // a dialog cancelled meanwhile
        settle();
        QCOMPARE(Form1->SourcesLabel->text(), coming);

        // The callback fills the seed and clicks BitBtn1 then BitBtn2 once AnalyzeForm is shown
        // modally. Analyze1Click() has returned by the time the table is checked.
        modal::whenShown(AnalyzeForm, [] {
            AnalyzeForm->Edit1->setText(QStringLiteral("chess"));
            AnalyzeForm->BitBtn1->click();
            AnalyzeForm->BitBtn2->click();
        });
        Form1->Analyze1Click();
        QVERIFY(Form1->Table->count() > 0);
        settle();
        // After a run through the Analyze dialog, the note is dropped and the sources read as
        // current.
        QCOMPARE(Form1->SourcesLabel->text(), QStringLiteral("Data: SerpApi"));
    }

    // A keyword file the service could not open is named, whatever the sources.
    void aMissingKeywordFileIsNamed() {
        FakeDataService service(socketPath_);
        service.setStatus(
            R"({"synthetic":false,"demand":[{"id":"files","label":"Your keyword files"}],)"
            R"("supply":[{"id":"files","label":"Your keyword files"}],"files":[{"path":)"
            R"("/home/me/exports/planner.csv","kind":"keywords","report":"","error":)"
            R"("/home/me/exports/planner.csv: cannot be opened: No such file or directory"}],)" +
            kCleanRun + "}");
        Form1->SourcesLabel->refresh();
        settle();
        QCOMPARE(Form1->SourcesLabel->text(), QStringLiteral("Keyword file missing: planner.csv"));
    }

    // A build that names its hosts reaches the service by TCP, where the real service keeps its
    // status to itself, as it keeps it from every other local user: the label stays hidden.
    void aServiceReachedByTcpLeavesTheLabelHidden() {
        {
            FakeDataService service(socketPath_);
            service.setStatus(R"({"synthetic":true,"demand":[],"supply":[],)" + kCleanRun + "}");
            Form1->SourcesLabel->refresh();
            settle();
            QVERIFY(Form1->SourcesLabel->isVisible());
        }
        // The demo market: an empty configuration of its own.
        const QString configuration = runtime_.filePath(QStringLiteral("market.conf"));
        QVERIFY(QFile(configuration).open(QIODevice::WriteOnly));
        MarketProcess market(QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market"),
                             {"--delay-ms", "0", "--config", configuration});
        QVERIFY2(market.started(), market.startOutput().constData());
        // The hosts are saved so they can be restored. The new list has only the market's host and
        // port, with no socket entry.
        const ServiceHosts saved = CurrentServiceHosts();
        CurrentServiceHosts() = {market.hostPort(), market.hostPort()};
        // A direct status request checks the premise first: the market answers, with 404, and
        // DataSourcesTextFor() turns that reply into a hidden label.
        const ServiceReply status =
            AskDataService(CurrentServiceHosts(), "GET", "/corvendi/status");
        QVERIFY(status.answered);
        QCOMPARE(status.status, 404L);
        QVERIFY(!DataSourcesTextFor(status).visible);
        Form1->SourcesLabel->refresh();
        settle();
        // The hosts are restored before the final check, so a failure there does not leave later
        // code pointed at the market process.
        CurrentServiceHosts() = saved;
        QVERIFY(!Form1->SourcesLabel->isVisible());
    }

    // The forms are destroyed once, after every test slot has run.
    void cleanupTestCase() { DestroyForms(); }

private:
    // Waits up to 15 seconds for any refresh in flight to end, then processes pending events so
    // the label's new text and visibility take effect.
    static void settle() {
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->SourcesLabel->refreshing(), 15'000);
        QCoreApplication::processEvents();
    }

    // The temporary directory holds the socket and the market configuration, and is removed along
    // with them when the test object is destroyed.
    QTemporaryDir runtime_;
    QString socketPath_;
};

} // namespace

QTEST_MAIN(DataSourcesLabelTest)
#include "data_sources_label_test.moc"
