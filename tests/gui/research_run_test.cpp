// Research runs started from the main window against fake services on 127.0.0.1.

#include "app/EscapeKeyState.h"
#include "app/Forms.h"
#include "app/StatusLine.h"
#include "app/Unit1.h"
#include "dataservice/ServiceHosts.h"
#include "research/ResearchState.h"
#include "research/SupplyLookup.h"
#include "results/ResultsTable.h"
#include "support/ProgramWindows.h"
#include "support/RawHttpServer.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

// Both services on one loopback server: suggestion pages by seed term, search pages by phrase.
class FakeMarket {
public:
    FakeMarket() {
        server.setHandler([this](const std::string& request) { return answer(request); });
        CurrentServiceHosts() = {QByteArray::fromStdString(server.hostPort()),
                                 QByteArray::fromStdString(server.hostPort())};
    }

    void suggest(const std::string& term, std::vector<std::pair<std::string, std::string>> rows) {
        std::lock_guard lock(mutex_);
        suggestions_[term] = std::move(rows);
    }

    std::vector<std::string> targets() const { return server.targets(); }

    RawHttpServer server;

private:
    std::string answer(const std::string& request) {
        // Takes the text between the prefix and "&mkt=" as the seed term; if "&mkt=" is absent,
        // find gives npos and the length reaches the end of the target.
        const std::string target = RawHttpServer::targetOf(request);
        const std::string suggestionPrefix = "/d/searchinventory/suggestion/?term=";
        if (target.rfind(suggestionPrefix, 0) == 0) {
            const std::string term = target.substr(suggestionPrefix.size(),
                                                   target.find("&mkt=") - suggestionPrefix.size());
            // Requests can arrive while a test is still calling suggest, so the map is read under
            // the same lock.
            std::lock_guard lock(mutex_);
            std::string page = "<html><p>Searches done in November</p><table>\n";
            // operator[] adds an empty list for a term no test registered, so an unknown seed gets
            // a page with a table but no rows.
            for (const auto& [count, topic] : suggestions_[term])
                page += "<tr><td>&nbsp;" + count + "</td><td>&nbsp;<a href='x'>" + topic +
                        "</a></td></tr>\n";
            return RawHttpServer::okResponse(page + "</table></html>");
        }
        // The Supply of a phrase is its length in thousands: easy to check, never the same.
        const std::string phrase = target.substr(target.find("%22") + 3);
        // For "/search?p=%22learn+spanish%22" the phrase is "learn+spanish%22", 16 characters,
        // giving 13 and then "13000"; "learn+x%22" gives "7000".
        const std::string count = std::to_string((phrase.size() - 3) * 1000);
        return RawHttpServer::okResponse("<p>Results 1 - 10 of about " + count + " for <b>x</b>");
    }

    std::mutex mutex_;
    // Keyed by the seed term as it appears in the request, still URL-encoded, as in "how%20to".
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> suggestions_;
};

class HeldEscape : public EscapeKeyState {
public:
    // Reports Escape as held on every check, so a run sees it from its first row on.
    bool escapeHeld() const override { return true; }
};

struct Row {
    QByteArray topic;
    QList<QByteArray> values;
    bool operator==(const Row&) const = default;
};

// Copies each table row's topic and cell values into plain structs that QCOMPARE can compare and
// print.
QList<Row> Rows() {
    QList<Row> rows;
    for (const ResultRow& row : Form1->Table->rows())
        rows.append({row.topic, row.values});
    return rows;
}

QList<QByteArray> Topics() {
    QList<QByteArray> topics;
    for (const ResultRow& row : Form1->Table->rows())
        topics.append(row.topic);
    return topics;
}

// Runs Action inside the supply lookup of the row whose topic is Topic, as a click that the
// user makes while that row is being built.
void DuringLookupOf(const QByteArray& topic, std::function<void()> action) {
    // The real lookup runs first, so the row's supply is already known when Action fires; Action
    // then runs before the run receives that supply.
    Form1->researchSession().setSupplyLookup(
        [topic, action](ResearchHost& host, const QByteArray& term) {
            const QByteArray supply = LookupSupply(host, term);
            if (term == topic)
                action();
            return supply;
        });
}

// What assistive technology reads for the status bar, through the interface the AT-SPI bridge uses.
QString StatusAsRead(QAccessible::Text kind = QAccessible::Name) {
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(Form1->StatusBar1);
    // A readable placeholder turns a missing interface into a failed comparison rather than a null
    // dereference.
    return status ? status->text(kind) : QStringLiteral("<no accessible interface>");
}

// What assistive technology finds in the table at the moment the status bar changes: each new
// status text with the row count that the table's accessible interface gives while the change
// is being made, before any other event runs.
struct Announcement {
    QString status;
    int tableRows;
    bool operator==(const Announcement&) const = default;
};

// QTest finds this overload for Announcement through argument-dependent lookup and uses it to
// print both sides of a failed QCOMPARE.
char* toString(const Announcement& announcement) {
    return QTest::toString(
        QStringLiteral("\"%1\" with %2 rows").arg(announcement.status).arg(announcement.tableRows));
}

// Listens to the status bar as a screen reader does, while it lives.
class ScreenReader {
public:
    ScreenReader() {
        // The lambda captures this, so the destructor disconnects it, and copying is deleted so no
        // copy can hold a listener that points at another object.
        listening_ = QObject::connect(Form1->StatusBar1, &StatusLine::textChanged, [this] {
            QAccessibleInterface* table = QAccessible::queryAccessibleInterface(Form1->ListView1);
            // -1 marks a table without an accessible table interface, which no expected
            // announcement uses.
            const int rows =
                table && table->tableInterface() ? table->tableInterface()->rowCount() : -1;
            heard_.append({StatusAsRead(), rows});
        });
    }
    ~ScreenReader() { QObject::disconnect(listening_); }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    const QList<Announcement>& heard() const { return heard_; }

private:
    QList<Announcement> heard_;
    QMetaObject::Connection listening_;
};

class ResearchRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMarket> market;

private slots:
    // Every test drives the shared Form1, so the windows are built once for the whole run.
    void initTestCase() { QVERIFY(ShowProgramWindows()); }

    void cleanupTestCase() { DestroyForms(); }

    void init() {
        // A new market per test starts with no recorded requests and repoints both service hosts
        // at its own server.
        market = std::make_unique<FakeMarket>();
        // Clears a lookup left by the previous test, whose lambda may capture that test's locals
        // by reference.
        Form1->researchSession().setSupplyLookup(nullptr);
        Form1->Table->clear();
        SetEscapeKeyState(nullptr);
        if (!Form1->isVisible())
            Form1->show();
    }

    void cleanup() {
        Form1->researchSession().setSupplyLookup(nullptr);
        SetEscapeKeyState(nullptr);
        // The market goes last, after the hooks that could still reach it are cleared.
        market.reset();
    }

    void eBookFillsTheTableRowByRowAndRemovesTheSeedRow() {
        // "Learn Spanish" is expected back in lower case, and the "learn" row matches the seed and
        // is dropped.
        market->suggest("learn", {{"375", "Learn Spanish"}, {"1,200", "learn"}, {"90", "learn x"}});
        QList<QByteArray> statusAtLookup;
        QList<Qt::CursorShape> cursorAtLookup;
        Form1->researchSession().setSupplyLookup([&](ResearchHost& host, const QByteArray& topic) {
            statusAtLookup.append(Form1->statusText());
            const QCursor* cursor = QGuiApplication::overrideCursor();
            cursorAtLookup.append(cursor ? cursor->shape() : Qt::ArrowCursor);
            const QByteArray supply = LookupSupply(host, topic);
            statusAtLookup.append(Form1->statusText());
            return supply;
        });

        QTest::mouseClick(Form1->eBookBtn, Qt::LeftButton);

        // The first request asks for suggestions on the seed; the second searches the first kept
        // topic as a quoted phrase, with "+" for the space.
        QCOMPARE(market->targets().at(0),
                 std::string("/d/searchinventory/suggestion/?term=learn&mkt=us&lang=en_US"));
        QCOMPARE(market->targets().at(1), std::string("/search?p=%22learn+spanish%22"));
        const QList<Row> expected = {
            {"learn spanish", {"375", "13000", "10.82"}},
            {"learn x", {"90", "7000", "1.16"}},
        };
        // The seed row "learn" never reaches the final table, although its supply is still looked
        // up, as the third cursor entry shows.
        QCOMPARE(Rows(), expected);
        // Before each lookup the status holds the previous text, and after it the topic just
        // looked up, so the status names each topic once that topic's lookup has run.
        QCOMPARE(statusAtLookup, (QList<QByteArray>{"Research on progress...", "learn spanish",
                                                    "learn spanish", "learn", "learn", "learn x"}));
        QCOMPARE(cursorAtLookup,
                 (QList<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor}));
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
        // The wait cursor shown during lookups must be gone once the run ends.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QCOMPARE(SeedTopic, QByteArray("learn"));
    }

    void aScreenReaderReadsEveryStatusText() {
        // The description stays "Status" while the name carries the changing text.
        QCOMPARE(StatusAsRead(QAccessible::Description), QStringLiteral("Status"));
        market->suggest("learn", {{"375", "learn spanish"}, {"90", "learn x"}});
        QStringList readAtLookup;
        Form1->researchSession().setSupplyLookup([&](ResearchHost& host, const QByteArray& topic) {
            readAtLookup.append(StatusAsRead());
            const QByteArray supply = LookupSupply(host, topic);
            readAtLookup.append(StatusAsRead());
            return supply;
        });
        Form1->eBookBtn->click();
        QCOMPARE(readAtLookup, (QStringList{"Research on progress...", "learn spanish",
                                            "learn spanish", "learn x"}));
        QCOMPARE(StatusAsRead(), QStringLiteral("Research Done!"));
        QCOMPARE(StatusAsRead(QAccessible::Description), QStringLiteral("Status"));

        // A lookup that throws ends the run as canceled instead of letting the exception escape
        // the click.
        Form1->researchSession().setSupplyLookup(
            [](ResearchHost&, const QByteArray&) -> QByteArray {
                throw std::runtime_error("search page unreadable");
            });
        Form1->eBookBtn->click();
        QCOMPARE(StatusAsRead(), QStringLiteral("Research canceled."));
        // The accessible name and the widget's own text must agree.
        QCOMPARE(Form1->StatusBar1->text(), QStringLiteral("Research canceled."));
    }

    void theFinalStatusFindsTheTableComplete() {
        market->suggest("learn", {{"375", "learn spanish"}, {"90", "learn x"}, {"60", "learn"}});
        {
            ScreenReader reader;
            Form1->eBookBtn->click();
            QVERIFY(!reader.heard().isEmpty());
            // Two rows remain when "Research Done!" is announced: the seed row "learn" is already
            // gone, so the table is final before the last status change.
            QCOMPARE(reader.heard().constLast(), (Announcement{"Research Done!", 2}));
            QVERIFY(Form1->ProgressBar1->isHidden());
        }
        Form1->researchSession().setSupplyLookup(
            [](ResearchHost& host, const QByteArray& topic) -> QByteArray {
                // The run fails on the second row, so "learn spanish" and the failing "learn x"
                // are kept and the seed row is never reached.
                if (topic == "learn x")
                    throw std::runtime_error("search page unreadable");
                return LookupSupply(host, topic);
            });
        {
            ScreenReader reader;
            Form1->eBookBtn->click();
            QVERIFY(!reader.heard().isEmpty());
            QCOMPARE(reader.heard().constLast(), (Announcement{"Research canceled.", 2}));
            QCOMPARE(Form1->Table->count(), 2);
        }
    }

    void eachProjectButtonRunsOnItsSeed() {
        // Each project button paired with the seed term it sends, URL-encoded as it appears in the
        // request.
        const struct {
            QPushButton* button;
            const char* term;
        } projects[] = {{Form1->eBookBtn, "learn"},
                        {Form1->ArticleBtn, "how%20to"},
                        {Form1->eZineBtn, "tips"},
                        {Form1->VideoBtn, "video"},
                        {Form1->SoftwareBtn, "software"}};
        for (const auto& project : projects) {
            // A new market for each button keeps targets().at(0) the first request of that
            // button's run; with no suggestions registered, every run finds an empty table and
            // still ends done.
            market = std::make_unique<FakeMarket>();
            project.button->click();
            QCOMPARE(market->targets().at(0), "/d/searchinventory/suggestion/?term=" +
                                                  std::string(project.term) + "&mkt=us&lang=en_US");
            QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
        }
    }

    void onlyTheFirstRowMatchingTheSeedExactlyIsRemoved() {
        // The first "how to" matches the seed and is removed; the second identical row stays.
        market->suggest("how%20to", {{"5", "how to"}, {"4", "how to draw"}, {"3", "how to"}});
        Form1->ArticleBtn->click();
        QCOMPARE(Topics(), (QList<QByteArray>{"how to draw", "how to"}));

        market->suggest("Learn", {{"5", "learn"}});
        SeedTopic = "Learn"; // rows come out in lower case: a seed in capitals matches none
        // Start runs on the current SeedTopic, so the request carries "Learn" unchanged.
        Form1->StartBitBtn->click();
        QCOMPARE(Topics(), (QList<QByteArray>{"learn"}));
    }

    void aServiceThatCannotBeReachedEndsWithAnEmptyTableAndDone() {
        // A row left from earlier shows that the table is emptied even when no suggestions arrive.
        Form1->Table->appendRow();
        CurrentServiceHosts().suggestion = "127.0.0.1:1"; // nothing listens there
        Form1->eBookBtn->click();
        QCOMPARE(Form1->Table->count(), 0);
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
    }

    void stopEndsTheRunAfterTheRowBeingBuilt() {
        market->suggest("learn", {{"1", "a"}, {"2", "b"}, {"3", "c"}});
        // Stop is clicked while "a" is being built: "a" is finished with supply 1000 ("a%22" minus
        // three characters is one), while "b" and "c" are never started.
        DuringLookupOf("a", [] { QTest::mouseClick(Form1->StopBtn, Qt::LeftButton); });
        Form1->eBookBtn->click();
        QCOMPARE(Rows(), (QList<Row>{{"a", {"1", "1000", "0.00"}}}));
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
    }

    void heldEscapeEndsTheRunAfterTheRowBeingBuilt() {
        market->suggest("learn", {{"1", "a"}, {"2", "b"}});
        HeldEscape escape;
        // The run sees Escape as held, so only the first row is built; cleanup resets the state to
        // nullptr.
        SetEscapeKeyState(&escape);
        Form1->eBookBtn->click();
        QCOMPARE(Topics(), (QList<QByteArray>{"a"}));
    }

    void aFailingRunIsCanceledAndKeepsTheRowsReadSoFar() {
        // The seed row comes first, "b" succeeds, "c" fails, and "d" is never looked up.
        market->suggest("learn", {{"1", "learn"}, {"2", "b"}, {"3", "c"}, {"4", "d"}});
        Form1->researchSession().setSupplyLookup([](ResearchHost& host, const QByteArray& topic) {
            if (topic == "c")
                throw std::runtime_error("search page unreadable");
            return LookupSupply(host, topic);
        });
        Form1->eBookBtn->click();
        // The failing row stays with an empty supply and "?", and the seed row "learn" is removed
        // even though the run was canceled.
        QCOMPARE(Rows(), (QList<Row>{{"b", {"2", "1000", "0.00"}}, {"c", {"3", "", "?"}}}));
        QCOMPARE(Form1->statusText(), QByteArray("Research canceled."));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void doubleClickNarrowsTheResearchToThatRow() {
        market->suggest("learn", {{"1", "learn guitar"}, {"2", "learn piano"}});
        market->suggest("learn%20guitar", {{"7", "learn guitar chords"}, {"8", "learn guitar"}});
        Form1->eBookBtn->click();
        QCOMPARE(Topics(), (QList<QByteArray>{"learn guitar", "learn piano"}));

        QTreeView* view = Form1->ListView1;
        // The first click selects the row and the double-click then narrows the research to that
        // selected row.
        const QRect cell = view->visualRect(Form1->Table->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());

        // The row's topic becomes the new seed and is sent with %20 for the space.
        QCOMPARE(SeedTopic, QByteArray("learn guitar"));
        const std::vector<std::string> targets = market->targets();
        QVERIFY(std::find(targets.begin(), targets.end(),
                          "/d/searchinventory/suggestion/?term=learn%20guitar&mkt=us&lang=en_US") !=
                targets.end());
        // The earlier rows are replaced, and the new seed row "learn guitar" is removed from the
        // new results.
        QCOMPARE(Topics(), (QList<QByteArray>{"learn guitar chords"}));
    }

    void doubleClickOnARowWithoutTopicStartsNothing() {
        // A newly appended row has an empty topic, so the selected row gives no seed.
        Form1->Table->appendRow();
        Form1->ListView1->selectionModel()->select(Form1->Table->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
        // Calls the double-click handler directly, so no mouse event or prior run is involved.
        Form1->ListView1DblClick();
        QVERIFY(StopRequested);
        QCOMPARE(SeedTopic, QByteArray());
        QCOMPARE(market->server.requestCount(), std::size_t(0));
        // Puts the seed back for the tests that follow, since SeedTopic is shared program state.
        SeedTopic = "learn";
    }

    void aProjectClickedDuringARunReplacesIt() {
        market->suggest("learn", {{"1", "a"}, {"2", "b"}, {"3", "c"}});
        market->suggest("how%20to", {{"9", "how to x"}});
        // Clicking another project inside the eBook run abandons that run, so row "a" is not kept.
        DuringLookupOf("a", [] { Form1->ArticleBtn->click(); });
        Form1->eBookBtn->click();
        QCOMPARE(Topics(), (QList<QByteArray>{"how to x"}));
        // The seed is stored decoded, while the request used "how%20to".
        QCOMPARE(SeedTopic, QByteArray("how to"));
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void clearDuringARunEndsItWithoutAddingRows() {
        market->suggest("learn", {{"1", "a"}, {"2", "learn"}, {"3", "c"}});
        // Clear runs while "a" is being built: the run adds no further rows and still reports
        // done.
        DuringLookupOf("a", [] { Form1->Clear1->trigger(); });
        Form1->eBookBtn->click();
        QCOMPARE(Form1->Table->count(), 0);
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
    }

    void exitDuringARunEndsTheProgramOnceTheRunHasReturned() {
        market->suggest("learn", {{"1", "a"}, {"2", "b"}});
        bool visibleInsideRun = false;
        // Exit inside the run leaves the window visible until the run returns; the row being built
        // is still kept.
        DuringLookupOf("a", [&] {
            Form1->Exit1->trigger();
            visibleInsideRun = Form1->isVisible();
        });
        Form1->eBookBtn->click();
        QVERIFY(visibleInsideRun);
        QCOMPARE(Topics(), (QList<QByteArray>{"a"}));
        QVERIFY(!Form1->isVisible());
    }

    void theWindowHandlesEventsWhileARunFillsTheTable() {
        market->suggest("learn", {{"1", "a"}, {"2", "b"}, {"3", "c"}});
        int ticks = 0;
        QTimer timer;
        // A zero-interval timer fires each time the event loop runs, so ticks counts loop passes
        // made during the run.
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        Form1->eBookBtn->click();
        timer.stop();
        // At least three passes across three rows show that events are processed while the table
        // is filled, not only after the click returns.
        QVERIFY(ticks >= 3);
        QCOMPARE(Form1->Table->count(), 3);
    }
};

} // namespace

// Creates the application for the widget tests; the .moc include supplies the meta-object code for
// the Q_OBJECT class defined in this file.
QTEST_MAIN(ResearchRunTest)
#include "research_run_test.moc"
