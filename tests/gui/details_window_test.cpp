// The Details window: the menu and context-menu commands, how it follows the table's selection,
// what it shows of a term's signals (and of unknown ones), opening a result's page, and the
// signals client against a data service answering on the bundled service's socket.

#include "app/Forms.h"
#include "app/Unit1.h"
#include "chart/MonthlyBarsView.h"
#include "chart/TermDetailsWindow.h"
#include "dataservice/BundledService.h"
#include "dataservice/ServiceHosts.h"
#include "dataservice/TermSignalsStore.h"
#include "dialogs/ShellLauncher.h"
#include "results/ResultsFile.h"
#include "results/ResultsTable.h"
#include "support/ProgramWindows.h"
#include "support/RawHttpServer.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A ShellLauncher that records each target handed to open instead of launching anything, so a test
// can see which pages would have opened.
class RecordingShell : public ShellLauncher {
public:
    // The targets in the order open received them.
    QList<QByteArray> opened;
    void open(const QByteArray& target) override { opened.append(target); }
};

// Builds a table row from a topic and its demand, supply and profitability texts, kept as the
// row's three values in that order.
ResultRow Row(const QByteArray& topic, const QByteArray& demand, const QByteArray& supply,
              const QByteArray& profitability) {
    return {topic, {demand, supply, profitability}};
}

// A term as the data service answers for it: twelve months, a guessed intent, a top ten of
// three with two weak spots, and questions.
const char* const kGuitarJson =
    "{\"term\": \"learn guitar\",\n"
    "  \"monthly_searches\": {\"source\": \"DataForSEO Labs\", \"months\": [\n"
    "    {\"year\": 2025, \"month\": 1, \"searches\": 100}, {\"year\": 2025, \"month\": 2, "
    "\"searches\": 110},\n"
    "    {\"year\": 2025, \"month\": 3, \"searches\": 120}, {\"year\": 2025, \"month\": 4, "
    "\"searches\": 130},\n"
    "    {\"year\": 2025, \"month\": 5, \"searches\": 140}, {\"year\": 2025, \"month\": 6, "
    "\"searches\": 150},\n"
    "    {\"year\": 2025, \"month\": 7, \"searches\": 160}, {\"year\": 2025, \"month\": 8, "
    "\"searches\": 170},\n"
    "    {\"year\": 2025, \"month\": 9, \"searches\": 180}, {\"year\": 2025, \"month\": 10, "
    "\"searches\": 190},\n"
    "    {\"year\": 2025, \"month\": 11, \"searches\": 200}, {\"year\": 2025, \"month\": 12, "
    "\"searches\": 400}]},\n"
    "  \"trend\": {\"source\": \"DataForSEO Labs\", \"percent\": 135, \"text\": \"+135 %\"},\n"
    "  \"season\": {\"source\": \"DataForSEO Labs\", \"peak_year\": 2025, \"peak_month\": 12, "
    "\"ratio\": 2.4,\n"
    "             \"seasonal\": true, \"text\": \"Dec, 2.4x\"},\n"
    "  \"top_ten\": {\"source\": \"SerpApi\", \"age_days\": 1, \"results\": [\n"
    "    {\"position\": 1, \"domain\": \"www.reddit.com\", \"url\": "
    "\"https://www.reddit.com/r/guitar/1\",\n"
    "     \"title\": \"How do I learn guitar?\", \"weak_spot\": true, \"title_lacks_term_word\": "
    "false},\n"
    "    {\"position\": 2, \"domain\": \"example.com\", \"url\": \"https://example.com/learn\",\n"
    "     \"title\": \"Learn guitar fast\", \"weak_spot\": false, \"title_lacks_term_word\": "
    "false},\n"
    "    {\"position\": 3, \"domain\": \"forum.example.org\", \"url\": \"javascript:alert(1)\",\n"
    "     \"title\": \"Chords\", \"weak_spot\": true, \"title_lacks_term_word\": true}],\n"
    "    \"weak_spots\": 2, \"present\": 3, \"titles_lacking_term_word\": 1, \"text\": \"2/3\"},\n"
    "  \"intent\": {\"source\": \"term words\", \"intent\": \"informational\", \"guessed\": "
    "true},\n"
    "  \"question\": {\"source\": \"term words\", \"is_question\": false},\n"
    "  \"people_also_ask\": {\"source\": \"SerpApi\", \"questions\": [\"Can I learn guitar in a "
    "month?\",\n"
    "                                                          \"Is guitar hard?\"]},\n"
    "  \"difficulty\": {\"unknown\": \"the extra source is off\"},\n"
    "  \"demand_source\": \"DataForSEO Labs\", \"supply_source\": \"SerpApi\", \"age_days\": 3,\n"
    "  \"fetched_at\": 1765000000,\n"
    "  \"unknown\": [\"difficulty\"]}";

// A term the service's cache knows nothing of: only what its words tell.
const char* const kUnknownJson =
    "{\"term\": \"harp\",\n"
    "  \"monthly_searches\": {\"unknown\": \"not looked up yet\"},\n"
    "  \"trend\": {\"unknown\": \"not looked up yet\"},\n"
    "  \"season\": {\"unknown\": \"not looked up yet\"},\n"
    "  \"top_ten\": {\"unknown\": \"not looked up yet\"},\n"
    "  \"intent\": {\"unknown\": \"no word of the term tells\", \"source\": \"term words\"},\n"
    "  \"question\": {\"source\": \"term words\", \"is_question\": false},\n"
    "  \"people_also_ask\": {\"unknown\": \"not looked up yet\"},\n"
    "  \"unknown\": [\"monthly_searches\", \"trend\", \"season\", \"top_ten\", \"intent\", "
    "\"people_also_ask\"]}";

// Wraps one term object in the {"terms": [...]} envelope the fake service answers with. The term
// is pasted in as it stands, so it must already be valid JSON.
std::string ListOf(const char* term) {
    return std::string("{\"terms\": [") + term + "]}";
}

// Triggers the Details menu command and returns the window Form1 keeps for it. The first test
// checks that later calls give back the same window.
TermDetailsWindow* OpenDetails() {
    Form1->Details1->trigger();
    return Form1->DetailsForm;
}

// Makes Row current and selects the whole row through the selection model, so the window follows
// it as it would after a click. ClearAndSelect drops any earlier selection first.
void Select(int row) {
    Form1->ListView1->selectionModel()->setCurrentIndex(Form1->Table->index(row, 0),
                                                        QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
}

// Collects one column's text from each top-level item, top to bottom. Child items are not visited.
QStringList Column(QTreeWidget* tree, int column) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts.append(tree->topLevelItem(i)->text(column));
    return texts;
}

} // namespace

// Runs the Details window against a RawHttpServer on a socket in a temporary directory. answer_ is
// what the server returns for every signals request, and each test sets it before it selects a
// row.
class DetailsWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The fake service is set up before the program windows are shown, so the hosts already point
    // at its socket when the windows first ask.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        socket_ = dir_.filePath(QStringLiteral("market.sock")).toUtf8();
        server_ = std::make_unique<RawHttpServer>(socket_.toStdString());
        // The handler reads answer_ when each request comes in, so a test changes the next answer
        // just by assigning answer_.
        server_->setHandler([this](const std::string& request) -> std::string {
            // rfind at position 0 is a prefix test on the request line. Only a POST to the signals
            // page with this market and language gets answer_; any other request gets a 404.
            if (request.rfind("POST /corvendi/signals?mkt=us&lang=en_US HTTP/1.1\r\n", 0) != 0)
                return RawHttpServer::response("HTTP/1.1 404 Not Found", "unknown page");
            return RawHttpServer::okResponse(answer_);
        });
        // Points both hosts at the bundled host on the fake socket. Clearing the launch program
        // keeps the bundled service from being started.
        CurrentServiceHosts() = ServiceHosts(kBundledServiceHost, kBundledServiceHost, socket_);
        CurrentBundledServiceLaunch().program.clear();
        QVERIFY(ShowProgramWindows());
    }

    // Destroys the forms while the server still exists, and only then stops the server.
    void cleanupTestCase() {
        DestroyForms();
        server_.reset();
    }

    // Each test starts with the unknown-term answer and the same two rows: guitar at 0, and harp
    // at 1 with supply and profitability unknown ("?").
    void init() {
        answer_ = ListOf(kUnknownJson);
        Form1->Table->replaceRows(
            {Row("learn guitar", "1200", "35000", "0.03"), Row("harp", "800", "?", "?")});
    }

    void detailsFollowsChartAndOpensOneNonModalWindow() {
        const QList<QAction*> bar = Form1->menuBar()->actions();
        // Details sits directly after Chart on the menu bar, and its row command is the last entry
        // of the table's context menu.
        QCOMPARE(bar.indexOf(Form1->Details1), bar.indexOf(Form1->Chart1) + 1);
        QCOMPARE(Form1->Details1->text(), QStringLiteral("&Details"));
        QCOMPARE(Form1->ListView1->actions().last(), Form1->DetailsRow1);
        QCOMPARE(Form1->DetailsRow1->text(), QStringLiteral("Details..."));

        // A QPointer turns null if the window is deleted, so the check after close tells hiding
        // apart from deleting.
        QPointer<TermDetailsWindow> window = OpenDetails();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(window->objectName(), QStringLiteral("DetailsForm"));
        // Every control has an object name and a name a screen reader reads.
        for (QWidget* control : window->findChildren<QWidget*>()) {
            // Only controls that take focus, are visible in the window and sit directly on it are
            // checked. Labels and nested widgets, such as an item view's viewport, are skipped.
            if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(window) ||
                qobject_cast<QWidget*>(control->parent()) != window)
                continue;
            // The failure message gives the class name, because a control without an object name
            // has nothing else to identify it by.
            QVERIFY2(!control->objectName().isEmpty(), control->metaObject()->className());
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        }
        window->close();
        QVERIFY(window); // closing only hides it
        // The context-menu command reuses the window it made before and shows it again.
        Form1->DetailsRow1->trigger();
        QCOMPARE(Form1->DetailsForm, window.data());
        QVERIFY(window->isVisible());
    }

    // The service answers for the selected term; the window shows every signal, and follows
    // the selection to the next row at once.
    void followsTheSelectionAndShowsEverySignal() {
        TermDetailsWindow* window = OpenDetails();
        // The answer is set after the window opens, so the row selected next gets guitar's signals
        // back.
        answer_ = ListOf(kGuitarJson);
        QSignalSpy shown(window, &TermDetailsWindow::shown);
        Select(0);
        // QTRY keeps polling because the answer comes back asynchronously; the store holding
        // guitar means the answer was taken.
        QTRY_VERIFY(Form1->Signals->find(QStringLiteral("learn guitar")));
        // Only the first six characters are compared, because the trend text may carry more after
        // "+135 %".
        QTRY_COMPARE(window->TrendValue->text().left(6), QStringLiteral("+135 %"));
        QCOMPARE(window->TermLabel->text(), QStringLiteral("learn guitar"));
        // Demand, supply and profitability come from the table row; the service's answer has no
        // such figures.
        QCOMPARE(window->DemandValue->text(), QStringLiteral("1200"));
        QCOMPARE(window->SupplyValue->text(), QStringLiteral("35000"));
        QCOMPARE(window->ProfitabilityValue->text(), QStringLiteral("0.03"));
        // All twelve months of the answer reach the chart, which describes them in order as "Mon
        // Year: searches" for screen readers.
        QCOMPARE(window->MonthsChart->months().size(), std::size_t(12));
        QVERIFY(window->MonthsChart->accessibleDescription().startsWith(
            QStringLiteral("Jan 2025: 100; Feb 2025: 110")));
        QCOMPARE(window->SeasonValue->text(), QStringLiteral("Dec, 2.4x"));
        QVERIFY(window->WeakSpotsValue->text().startsWith(QStringLiteral("2/3 ")));
        // A guessed intent gets the words "(guessed from its words)" added after it.
        QCOMPARE(window->IntentValue->text(),
                 QStringLiteral("informational (guessed from its words)"));
        QCOMPARE(window->QuestionValue->text(), QStringLiteral("no"));
        // An unknown signal is shown as "unknown (reason)", with the reason the service gave.
        QCOMPARE(window->DifficultyValue->text(),
                 QStringLiteral("unknown (the extra source is off)"));
        QCOMPARE(Column(window->TopTenList, 1),
                 (QStringList{"www.reddit.com", "example.com", "forum.example.org"}));
        // Results 1 and 3 have weak_spot true in the answer, so only those are marked.
        QCOMPARE(Column(window->TopTenList, 3), (QStringList{"weak spot", "", "weak spot"}));
        QCOMPARE(window->PeopleAlsoAskList->count(), 2);
        QCOMPARE(window->PeopleAlsoAskList->item(1)->text(), QStringLiteral("Is guitar hard?"));
        // These sources, like the ages below, are read from the answer's own source fields.
        QCOMPARE(Column(window->SourcesList, 1).mid(0, 3),
                 (QStringList{"DataForSEO Labs", "SerpApi", "DataForSEO Labs"}));
        // Each signal's own age where the service gives one, else the term's.
        QCOMPARE(Column(window->SourcesList, 2).mid(0, 3),
                 (QStringList{"3 days", "1 day", "3 days"}));
        QCOMPARE(Column(window->SourcesList, 2).at(4), QStringLiteral("1 day")); // the top ten
        QCOMPARE(Column(window->SourcesList, 2).at(5), QStringLiteral("now"));   // term words
        // The status line stays hidden when the answer was read without trouble.
        QVERIFY(window->SignalsStatus->isHidden());

        // Back and forth from the cache: no request, the window is current when the
        // selection signal returns.
        const std::size_t asked = server_->requests().size();
        // Harp, then guitar again. Guitar comes from the store, so the window shows it at once,
        // which the check without QTRY proves. Harp is still asked of the service, and that answer
        // comes later.
        Select(1);
        Select(0);
        QCOMPARE(window->shownRow(), 0);
        QCOMPARE(window->TermLabel->text(), QStringLiteral("learn guitar"));
        // QTRY then lets harp's late answer arrive, and checks that it does not replace what the
        // window shows.
        QTRY_COMPARE(window->TermLabel->text(), QStringLiteral("learn guitar"));
        QVERIFY(server_->requests().size() <= asked + 1); // harp once, never guitar again
        // There are at least three displays: guitar, harp, guitar.
        QVERIFY(shown.count() >= 3);
        // The service answered harp's place with guitar's signals: no answer for harp.
        QTRY_VERIFY(!Form1->Signals->client()->busy());
        // The answer's term differs from the term asked for, so the store keeps nothing for harp
        // and records why.
        QVERIFY(!Form1->Signals->find(QStringLiteral("harp")));
        QCOMPARE(Form1->Signals->missingWhy(QStringLiteral("harp")),
                 QStringLiteral("the data service answered for another term"));
    }

    // Unknown signals say unknown and why, as the service gave the reason.
    void unknownSignalsSayWhy() {
        TermDetailsWindow* window = OpenDetails();
        // Asks the service for harp directly; answer_ is still the unknown-term JSON set in init.
        Form1->Signals->renew({QStringLiteral("harp")});
        Select(1);
        QTRY_VERIFY(Form1->Signals->find(QStringLiteral("harp")));
        QTRY_COMPARE(window->TrendValue->text(), QStringLiteral("unknown (not looked up yet)"));
        QCOMPARE(window->IntentValue->text(),
                 QStringLiteral("unknown (no word of the term tells)"));
        // The table's "?" is shown as it stands.
        QCOMPARE(window->SupplyValue->text(), QStringLiteral("?"));
        // A chart with no months describes the reason instead of any values.
        QCOMPARE(window->MonthsChart->accessibleDescription(),
                 QStringLiteral("Unknown: not looked up yet"));
        // The top ten list shows a single row, with the reason in column 2.
        QCOMPARE(Column(window->TopTenList, 2), (QStringList{"unknown (not looked up yet)"}));
    }

    // A service that cannot answer leaves every signal unknown, with its reason.
    void aFailingServiceLeavesTheSignalsUnknownWithTheReason() {
        // A single row, so Select(0) picks banjo.
        Form1->Table->replaceRows({Row("banjo", "5", "9", "0.55")});
        TermDetailsWindow* window = OpenDetails();
        answer_ = "not json";
        Select(0);
        // Only 20 characters are compared, because the reason may go on after "the answer is not
        // JSON".
        QTRY_COMPARE(Form1->Signals->missingWhy(QStringLiteral("banjo")).left(20),
                     QStringLiteral("the answer is not JS"));
        // The store's failure reason is also what the window shows for each unknown signal.
        QTRY_VERIFY(window->TrendValue->text().startsWith(
            QStringLiteral("unknown (the answer is not JSON")));
        // The status line is shown when the service could not answer.
        QVERIFY(window->SignalsStatus->isVisibleTo(window));
    }

    // Enter or a double-click opens a web page through the shell; another scheme never goes.
    void aResultOpensItsPageInTheBrowser() {
        TermDetailsWindow* window = OpenDetails();
        answer_ = ListOf(kGuitarJson);
        Select(0);
        QTRY_COMPARE(window->TopTenList->topLevelItemCount(), 3);
        RecordingShell shell;
        // Routes shell opens to the recorder. It is set back to nullptr before the checks, so
        // nothing keeps a pointer to this local object.
        SetShell(&shell);
        window->TopTenList->setFocus();
        window->TopTenList->setCurrentItem(window->TopTenList->topLevelItem(0));
        // Return on the first result hands its https address to the shell.
        QTest::keyClick(window->TopTenList, Qt::Key_Return);
        const QRect third = window->TopTenList->visualItemRect(window->TopTenList->topLevelItem(2));
        // Double-clicks the third result, whose address is not a web page. The expected list holds
        // one address only, so this one must never reach the shell.
        QTest::mouseDClick(window->TopTenList->viewport(), Qt::LeftButton, {}, third.center());
        SetShell(nullptr);
        QCOMPARE(shell.opened, (QList<QByteArray>{"https://www.reddit.com/r/guitar/1"}));
    }

    // A results file keeps no signals: opening one asks the service for those its cache still
    // holds for the file's terms, and the window shows them.
    void anOpenedFileShowsTheSignalsTheCacheHolds() {
        // A table of its own, saved to a file, so the program's table is filled only by opening
        // that file.
        ResultsTable saved;
        saved.replaceRows({Row("learn guitar", "1200", "35000", "0.03")});
        const QString name = dir_.filePath(QStringLiteral("kept.cvd"));
        // The test takes an empty string from SaveResults to mean success.
        QCOMPARE(SaveResults(saved, name), QString());
        answer_ = ListOf(kGuitarJson);
        const std::size_t asked = server_->requests().size();
        Form1->OpenResultsFile(name);
        // Opening the file sends at least one new request for the file's terms, with no row
        // selected yet.
        QTRY_VERIFY(server_->requests().size() > asked);
        TermDetailsWindow* window = OpenDetails();
        Select(0);
        // The season text can only come from the service's answer, because the file keeps no
        // signals.
        QTRY_COMPARE(window->SeasonValue->text(), QStringLiteral("Dec, 2.4x"));
    }

private:
    // Holds the socket and the saved file, and is removed together with the test object.
    QTemporaryDir dir_;
    QByteArray socket_;
    std::unique_ptr<RawHttpServer> server_;
    // The body the server returns for each signals request; tests change it between selections.
    std::string answer_;
};

QTEST_MAIN(DetailsWindowTest)
#include "details_window_test.moc"
