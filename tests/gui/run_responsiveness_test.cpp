// A research run against a search service that is slow to answer: the window keeps painting
// while a page downloads, mouse input given meanwhile waits until the download has returned,
// the progress bar follows the walk, and the window repaints at most at the screen's pace.

#include "app/Forms.h"
#include "app/StatusLine.h"
#include "app/Unit1.h"
#include "dataservice/ServiceHosts.h"
#include "research/ResearchState.h"
#include "research/SupplyLookup.h"
#include "research/TransferThread.h"
#include "results/ResultsTable.h"
#include "support/PaintCounter.h"
#include "support/ProgramWindows.h"
#include "support/RawHttpServer.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Both services on one loopback server. Suggestion pages list the terms given for a seed; the
// search for the held phrase is answered only once the test releases it (or after 5 s, so a
// failed test cannot hang), every other search at once.
class SlowMarket {
public:
    SlowMarket() {
        server.setHandler([this](const std::string& request) { return answer(request); });
        CurrentServiceHosts() = {QByteArray::fromStdString(server.hostPort()),
                                 QByteArray::fromStdString(server.hostPort())};
    }
    ~SlowMarket() { release(); }

    void suggest(const std::string& term, std::vector<std::string> topics) {
        std::lock_guard lock(mutex_);
        suggestions_[term] = std::move(topics);
    }
    void holdSearchFor(const std::string& phrase) {
        std::lock_guard lock(mutex_);
        heldPhrase_ = phrase;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        releasedChanged_.notify_all();
    }
    // True once the held search has arrived and is waiting for its answer.
    bool holding() const { return holding_; }

    std::vector<std::string> targets() const { return server.targets(); }

    RawHttpServer server;

private:
    std::string answer(const std::string& request) {
        const std::string target = RawHttpServer::targetOf(request);
        const std::string prefix = "/d/searchinventory/suggestion/?term=";
        std::unique_lock lock(mutex_);
        if (target.rfind(prefix, 0) == 0) {
            const std::string term =
                target.substr(prefix.size(), target.find("&mkt=") - prefix.size());
            std::string page = "<p>Searches done</p><table>";
            for (const std::string& topic : suggestions_[term])
                page += "<tr><td>&nbsp;5</td><td><a href='x'>&nbsp;" + topic + "</a></td></tr>";
            return RawHttpServer::okResponse(page + "</table>");
        }
        if (!heldPhrase_.empty() && target == "/search?p=%22" + heldPhrase_ + "%22") {
            holding_ = true;
            releasedChanged_.wait_for(lock, 5s, [this] { return released_; });
            holding_ = false;
        }
        return RawHttpServer::okResponse("Results 1 - 10 of about 7 for x");
    }

    std::mutex mutex_;
    std::condition_variable releasedChanged_;
    std::map<std::string, std::vector<std::string>> suggestions_;
    std::string heldPhrase_;
    bool released_ = false;
    std::atomic<bool> holding_{false};
};

// Runs Check on the GUI thread while the held search is in flight: once the request has
// reached the server, and Later some time after that. Then releases the answer.
void WhileHeld(SlowMarket& market, const std::function<void()>& check,
               const std::function<void()>& later, std::chrono::milliseconds laterAfter = 100ms) {
    auto* poll = new QTimer(Form1);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &market, check, later, laterAfter] {
        if (!market.holding())
            return;
        poll->stop();
        poll->deleteLater();
        // Set first: Check may start a run of its own, which returns only after the release.
        QTimer::singleShot(laterAfter, Form1, [&market, later] {
            later();
            market.release();
        });
        check();
    });
    poll->start();
}

// A mouse click that arrives the way the user's does: queued by the platform, handled when
// the event loop next takes input.
void QueueClick(QWidget* widget) {
    QWindow* window = Form1->windowHandle();
    const QPointF local = widget->mapTo(Form1, widget->rect().center());
    const QPointF global = Form1->mapToGlobal(local);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

QList<QByteArray> Topics() {
    QList<QByteArray> topics;
    for (const ResultRow& row : Form1->Table->rows())
        topics.append(row.topic);
    return topics;
}

struct ProgressAsRead {
    bool shown;
    double value;
    double maximum;
};

// The progress bar as assistive technology reads it.
ProgressAsRead ReadProgress() {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Form1->ProgressBar1);
    QAccessibleValueInterface* value = bar ? bar->valueInterface() : nullptr;
    if (!value)
        return {false, -1, -1};
    return {!bar->state().invisible, value->currentValue().toDouble(),
            value->maximumValue().toDouble()};
}

class RunResponsivenessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SlowMarket> market;

private slots:
    void initTestCase() { QVERIFY(ShowProgramWindows()); }
    void cleanupTestCase() { DestroyForms(); }

    void init() {
        market = std::make_unique<SlowMarket>();
        Form1->researchSession().setSupplyLookup(nullptr);
        Form1->Table->clear();
        StopRequested = false;
        if (!Form1->isVisible()) {
            Form1->show();
            QVERIFY(QTest::qWaitForWindowExposed(Form1));
        }
    }
    void cleanup() {
        Form1->researchSession().setSupplyLookup(nullptr);
        market.reset();
    }

    void theTableRepaintsWhileAPageDownloads() {
        market->suggest("learn", {"a", "b"});
        market->holdSearchFor("a");
        PaintCounter counter(Form1->ListView1->viewport());
        int paintsBefore = -1;
        int paintsWhileHeld = -1;
        bool inFlight = false;
        WhileHeld(
            *market,
            [&] {
                paintsBefore = counter.paints;
                Form1->ListView1->viewport()->update(); // as when a covering window goes away
            },
            [&] {
                paintsWhileHeld = counter.paints;
                inFlight = TransferInFlight() && market->holding();
            });
        Form1->eBookBtn->click();
        QVERIFY(inFlight);
        QVERIFY2(paintsWhileHeld > paintsBefore, "no paint event during the download");
        QCOMPARE(Topics(), (QList<QByteArray>{"a", "b"}));
    }

    void stopClickedDuringADownloadTakesEffectOnceItHasReturned() {
        market->suggest("learn", {"a", "b", "c"});
        market->holdSearchFor("a");
        bool stoppedWhileHeld = true;
        WhileHeld(
            *market, [] { QueueClick(Form1->StopBtn); }, [&] { stoppedWhileHeld = StopRequested; });
        Form1->eBookBtn->click();
        QVERIFY2(!stoppedWhileHeld, "the click was handled during the download");
        // The row being looked up is completed; no further lookup is made.
        QCOMPARE(Topics(), (QList<QByteArray>{"a"}));
        QCOMPARE(Form1->Table->rowAt(0).values, (QList<QByteArray>{"5", "7", "3.57"}));
        QCOMPARE(
            market->targets(),
            (std::vector<std::string>{"/d/searchinventory/suggestion/?term=learn&mkt=us&lang=en_US",
                                      "/search?p=%22a%22"}));
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
    }

    void aProjectClickedDuringADownloadStartsItsRunOnlyAfterIt() {
        market->suggest("learn", {"a", "b"});
        market->suggest("how%20to", {"how to x"});
        market->holdSearchFor("a");
        QByteArray seedWhileHeld;
        std::size_t requestsWhileHeld = 0;
        WhileHeld(
            *market, [] { QueueClick(Form1->ArticleBtn); },
            [&] {
                seedWhileHeld = SeedTopic;
                requestsWhileHeld = market->server.requestCount();
            });
        Form1->eBookBtn->click();
        QCOMPARE(seedWhileHeld, QByteArray("learn"));
        QCOMPARE(requestsWhileHeld, std::size_t(2)); // the suggestion page and "a"
        QCOMPARE(SeedTopic, QByteArray("how to"));
        QCOMPARE(Topics(), (QList<QByteArray>{"how to x"}));
        const std::vector<std::string> targets = market->targets();
        QCOMPARE(targets.at(2),
                 std::string("/d/searchinventory/suggestion/?term=how%20to&mkt=us&lang=en_US"));
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
    }

    // An accessibility client's "press" is no user input: it reaches the button (through a
    // short timer of the button's own) while the download is in flight. The newer run then
    // waits for the download in flight before it sends its own request, and the older run
    // adds nothing once it is back.
    void aProjectPressedByAnAccessibilityClientDuringADownloadLeavesTheRunSafe() {
        market->suggest("learn", {"a", "b"});
        market->suggest("how%20to", {"how to x"});
        market->holdSearchFor("a");
        std::size_t requestsWhileHeld = 0;
        WhileHeld(
            *market,
            [] {
                QAccessibleInterface* button =
                    QAccessible::queryAccessibleInterface(Form1->ArticleBtn);
                button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            },
            [&] { requestsWhileHeld = market->server.requestCount(); }, 500ms);
        Form1->eBookBtn->click();
        QCOMPARE(requestsWhileHeld, std::size_t(2)); // one download at a time
        QCOMPARE(SeedTopic, QByteArray("how to"));
        QCOMPARE(Topics(), (QList<QByteArray>{"how to x"}));
        QCOMPARE(market->targets().size(), std::size_t(4));
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
        QVERIFY(Form1->ProgressBar1->isHidden());
    }

    // The close box is no user input either: it reaches the window during the download. The
    // run goes on to its end, as with a close given at a pump, and the window goes after it.
    void theCloseBoxDuringADownloadClosesTheWindowOnceTheRunHasEnded() {
        market->suggest("learn", {"a", "b"});
        market->holdSearchFor("a");
        bool shownWhileHeld = false;
        WhileHeld(
            *market,
            [] {
                QWindowSystemInterface::handleCloseEvent<
                    QWindowSystemInterface::AsynchronousDelivery>(Form1->windowHandle());
            },
            [&] { shownWhileHeld = Form1->isVisible(); });
        Form1->eBookBtn->click();
        QVERIFY(shownWhileHeld);
        QCOMPARE(Topics(), (QList<QByteArray>{"a", "b"}));
        QCOMPARE(market->targets().size(), std::size_t(3));
        QVERIFY(!Form1->isVisible());
    }

    void theProgressBarCountsCompletedRowsAndGoesWhenTheRunEnds() {
        QVERIFY(Form1->ProgressBar1->isHidden());
        market->suggest("learn", {"a", "b", "c"});
        QList<ProgressAsRead> atLookup;
        Form1->researchSession().setSupplyLookup([&](ResearchHost& host, const QByteArray& topic) {
            // Within a frame or so the bar shows the rows completed before this one.
            const int completed = static_cast<int>(atLookup.size());
            (void)QTest::qWaitFor([&] { return ReadProgress().value == completed; }, 2000);
            atLookup.append(ReadProgress());
            return LookupSupply(host, topic);
        });
        Form1->eBookBtn->click();
        QCOMPARE(atLookup.size(), 3);
        for (int row = 0; row < 3; ++row) {
            QVERIFY2(atLookup[row].shown, qPrintable(QStringLiteral("row %1").arg(row)));
            QCOMPARE(atLookup[row].value, double(row));
            QCOMPARE(atLookup[row].maximum, 3.0);
        }
        QVERIFY(Form1->ProgressBar1->isHidden());
        QVERIFY(!Form1->StatusBar1->isHidden());
    }

    void aRunStoppedClearedOrSupersededHidesItsProgress() {
        market->suggest("learn", {"a", "b", "c"});
        market->suggest("how%20to", {"how to x", "how to y"});
        const struct {
            const char* name;
            std::function<void()> command;
            int rows;
        } cases[] = {
            {"stopped", [] { Form1->StopBtn->click(); }, 1},
            {"cleared", [] { Form1->Clear1->trigger(); }, 0},
            {"superseded", [] { Form1->ArticleBtn->click(); }, 2},
        };
        for (const auto& c : cases) {
            bool shownInNewerRun = false;
            Form1->researchSession().setSupplyLookup(
                [&](ResearchHost& host, const QByteArray& topic) {
                    if (topic == "a")
                        c.command();
                    if (topic == "how to x")
                        shownInNewerRun =
                            Form1->ProgressBar1->isVisible() && Form1->ProgressBar1->maximum() == 2;
                    return LookupSupply(host, topic);
                });
            Form1->eBookBtn->click();
            QVERIFY2(Form1->ProgressBar1->isHidden(), c.name);
            QCOMPARE(Form1->Table->count(), c.rows);
            if (QByteArray(c.name) == "superseded")
                QVERIFY(shownInNewerRun);
        }
    }

    // Once a run is over and nothing changes, the window paints nothing and lays nothing out:
    // an idle program costs no processor time.
    void anIdleWindowPaintsNothing() {
        market->suggest("learn", {"a", "b"});
        Form1->eBookBtn->click();
        QCOMPARE(Form1->Table->count(), 2);
        QTest::qWait(200); // the run's last frame
        PaintCounter table(Form1->ListView1->viewport());
        PaintCounter window(Form1);
        QTest::qWait(500);
        QCOMPARE(table.paints, 0);
        QCOMPARE(window.paints, 0);
    }

    void aLongRunRepaintsAtMostAtTheScreensPace() {
        std::vector<std::string> topics;
        for (int i = 0; i < 400; ++i)
            topics.push_back(std::to_string(i) + "t");
        market->suggest("learn", topics);
        Form1->researchSession().setSupplyLookup([](ResearchHost& host, const QByteArray& topic) {
            host.showStatus(topic);
            host.pumpMessages();
            return QByteArray("7");
        });
        PaintCounter table(Form1->ListView1->viewport());
        PaintCounter status(Form1->StatusBar1);
        QElapsedTimer run;
        run.start();
        Form1->eBookBtn->click();
        const qint64 elapsed = run.elapsed();
        QCOMPARE(Form1->Table->count(), 400);
        // Some 60 frames a second, with room for the first frame and the timer's granularity.
        const qint64 allowed = elapsed / 16 + 3;
        QVERIFY2(
            table.paints <= allowed,
            qPrintable(QStringLiteral("%1 table paints in %2 ms").arg(table.paints).arg(elapsed)));
        QVERIFY2(status.paints <= allowed,
                 qPrintable(
                     QStringLiteral("%1 status paints in %2 ms").arg(status.paints).arg(elapsed)));
        // The view is laid out for the rows that came in, with nothing asking it to, and painted.
        QTRY_COMPARE(Form1->ListView1->verticalScrollBar()->maximum() +
                         Form1->ListView1->verticalScrollBar()->pageStep(),
                     400);
        QTRY_VERIFY(table.paints > 0);
    }
};

} // namespace

QTEST_MAIN(RunResponsivenessTest)
#include "run_responsiveness_test.moc"
