// Starts real Corvendi processes (offscreen) to show that one instance runs per user and desktop.

#include "support/ServiceOnSocket.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <csignal>
#include <memory>
#include <vector>

namespace {

// Runs the built program as child processes in an offscreen session and checks, from exit codes
// and running state, that a second start on the same display ends quietly with code 0 while the
// first keeps running. Every process goes through start(), which gives it a shared private runtime
// folder and keeps ownership in started_. waitUntilRunning() takes a lock file in that folder as
// the sign that the guard let an instance through. cleanup() kills what still runs, ends the data
// service and empties the folder, so each test begins with no instance and no lock.
const QString kProgram = QStringLiteral(CORVENDI_BIN_DIR "/corvendi");

// Long enough for a second start to have ended if the guard stops it; a started instance
// keeps running far longer than this.
constexpr int kSettleMs = 2500;

class InstanceGuardTest : public QObject {
    Q_OBJECT

private:
    // Shared as XDG_RUNTIME_DIR by every process of the run, so all starts on one display compete
    // for the same lock.
    QTemporaryDir runtimeDir_;
    // Owns each started process until cleanup() clears it; the raw pointers start() returns stay
    // valid until then.
    std::vector<std::unique_ptr<QProcess>> started_;

    QProcess* start(const QString& display = QStringLiteral(":77"),
                    const QStringList& arguments = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtimeDir_.path());
        env.insert("DISPLAY", display);
        // Without WAYLAND_DISPLAY, DISPLAY alone decides which desktop an instance belongs to.
        env.remove("WAYLAND_DISPLAY");
        process->setProcessEnvironment(env);
        process->setProgram(kProgram);
        process->setArguments(arguments);
        process->start();
        started_.push_back(std::move(process));
        return started_.back().get();
    }

    // The instance holds its lock file once the guard has passed.
    bool waitUntilRunning(QProcess* process) {
        if (!process->waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        // Polls every 20 ms for up to ten seconds and gives up as soon as the process has ended,
        // whether the guard stopped it or it failed.
        while (clock.elapsed() < 10'000) {
            if (process->state() != QProcess::Running)
                return false;
            // Any matching lock file counts, whichever process wrote it.
            if (!QDir(runtimeDir_.path()).entryList({"corvendi-*.lock"}, QDir::Files).isEmpty()) {
                QTest::qWait(300); // let it get into its message loop
                return true;
            }
            QTest::qWait(20);
        }
        return false;
    }

    // The program starts its data service in this runtime folder when none answers; ended here
    // by its process id, it does not outlive the test by its ten idle minutes.
    void endDataService() const {
        EndServiceOn(QFile::encodeName(runtimeDir_.filePath("corvendi/market.sock")));
    }

    static bool endsWithin(QProcess* process, int ms) { return process->waitForFinished(ms); }

    static void kill(QProcess* process, int signal) {
        ::kill(static_cast<pid_t>(process->processId()), signal);
        process->waitForFinished(5000);
    }

private slots:
    void init() { QVERIFY(runtimeDir_.isValid()); }

    void cleanup() {
        for (auto& process : started_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        started_.clear();
        // Comes after the kills, so no instance is left to start the service again.
        endDataService();
        QDir dir(runtimeDir_.path());
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            dir.remove(name);
    }

    void secondStartEndsSilentlyAndLeavesTheFirstAlone() {
        QProcess* first = start();
        QVERIFY(waitUntilRunning(first));

        QProcess* second = start();
        QVERIFY2(endsWithin(second, 10'000), "the second start kept running");
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(second->readAllStandardOutput().isEmpty());

        // A false result after the settle time means the first instance is still running.
        QVERIFY2(!endsWithin(first, kSettleMs), "the running instance was disturbed");
    }

    // A second start hands its file to the running instance and still ends at once, showing
    // nothing; the running instance stays.
    void secondStartWithAFileEndsAtOnce() {
        QProcess* first = start();
        QVERIFY(waitUntilRunning(first));
        // The file does not exist, yet the second start must still end silently with nothing on
        // standard error.
        const QString file = runtimeDir_.filePath(QStringLiteral("missing.cvd"));
        QProcess* second = start(QStringLiteral(":77"), {file});
        QVERIFY2(endsWithin(second, 10'000), "the second start kept running");
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(second->readAllStandardOutput().isEmpty());
        QVERIFY(second->readAllStandardError().isEmpty());
        QVERIFY2(!endsWithin(first, kSettleMs), "the running instance was disturbed");
    }

    void anotherProgramsWindowTitledCorvendiDoesNotStopTheStart() {
        // This window lives in the test process itself, so a start that looked for windows by
        // title would find it.
        QWidget stranger;
        stranger.setWindowTitle(QStringLiteral("Corvendi"));
        stranger.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stranger));

        QProcess* process = start();
        QVERIFY(waitUntilRunning(process));
        QVERIFY(!endsWithin(process, kSettleMs));
    }

    void startsAgainAfterTheFirstInstanceWasKilled_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGKILL") << int(SIGKILL);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void startsAgainAfterTheFirstInstanceWasKilled() {
        QFETCH(int, signal);
        QProcess* first = start();
        QVERIFY(waitUntilRunning(first));
        kill(first, signal);
        QCOMPARE(first->state(), QProcess::NotRunning);

        QProcess* next = start();
        QVERIFY(waitUntilRunning(next));
        QVERIFY2(!endsWithin(next, kSettleMs), "a dead instance's lock blocked the start");
    }

    void twoSimultaneousStartsLeaveExactlyOneInstance() {
        // Repeated eight times because the race between two starts may go either way; cleanup()
        // resets processes, lock and folder between rounds.
        for (int round = 0; round < 8; ++round) {
            QProcess* a = start();
            QProcess* b = start();
            QVERIFY(a->waitForStarted(5000));
            QVERIFY(b->waitForStarted(5000));
            QTest::qWait(kSettleMs);
            const int running =
                int(a->state() == QProcess::Running) + int(b->state() == QProcess::Running);
            QVERIFY2(running == 1,
                     qPrintable(
                         QStringLiteral("round %1: %2 instances running").arg(round).arg(running)));
            // Exit code 0 on the process that ended shows the guard turned it away rather than a
            // crash.
            QProcess* ended = a->state() == QProcess::Running ? b : a;
            QCOMPARE(ended->exitCode(), 0);
            cleanup();
        }
    }

    void eachDesktopHasItsOwnInstance() {
        // Displays :77 and :78 share one runtime folder but must each get their own instance.
        QProcess* first = start(QStringLiteral(":77"));
        QVERIFY(waitUntilRunning(first));
        QProcess* other = start(QStringLiteral(":78"));
        QVERIFY2(!endsWithin(other, kSettleMs), "an instance on another display blocked the start");
    }
};

} // namespace

// Runs every private slot in turn, with init() before and cleanup() after each test function.
QTEST_MAIN(InstanceGuardTest)
#include "instance_guard_test.moc"
