// The bundled service, one per user on a Unix socket in the runtime folder: the program's
// requests go there byte for byte as they would by TCP, the program starts the service when
// nothing answers, a second instance uses the same one, and another user can reach neither.
#include "dataservice/BundledService.h"
#include "dataservice/DataSourcesText.h"
#include "dataservice/ServiceHosts.h"
#include "dataservice/ServiceRequest.h"
#include "research/DownloadPage.h"
#include "support/RawHttpServer.h"
#include "support/ServiceOnSocket.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kProbe = CORVENDI_BIN_DIR "/service_probe";
const char* const kMarket = CORVENDI_BIN_DIR "/corvendi-market";
const QByteArray kSuggestionUrl = QByteArray("http://") + kBundledServiceHost +
                                  "/d/searchinventory/suggestion/?term=learn&mkt=us&lang=en_US";

// Restores the built-in road after a test that points it elsewhere.
class RoadScope {
public:
    RoadScope() : hosts_(CurrentServiceHosts()), launch_(CurrentBundledServiceLaunch()) {}
    ~RoadScope() {
        CurrentServiceHosts() = hosts_;
        CurrentBundledServiceLaunch() = launch_;
    }

private:
    ServiceHosts hosts_;
    BundledServiceLaunch launch_;
};

// Services a test caused to start are ended by their process id when it is over.
class ServiceReaper {
public:
    ~ServiceReaper() {
        for (const long pid : pids_)
            if (pid > 0)
                ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    void add(long pid) { pids_.push_back(pid); }

private:
    std::vector<long> pids_;
};

struct ProbeResult {
    long long bytes = -1;
    long pid = 0;
    QByteArray output;
};

// Runs the probe, as another user when RunAs names one, with its own runtime and home folder.
ProbeResult RunProbe(const QStringList& arguments, const QString& runtimeFolder,
                     const QString& runAs = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    // The service keeps its configuration, cache and spending ledger under the home folder:
    // each user's is the scratch folder they own, never the tester's real one (which another
    // user may not even enter).
    environment.insert(QStringLiteral("HOME"), runtimeFolder);
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.remove(QString::fromLatin1(folder));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (runAs.isEmpty()) {
        process.start(QString::fromUtf8(kProbe), arguments);
    } else {
        process.start(QStringLiteral("setpriv"),
                      QStringList{"--reuid=" + runAs, "--regid=nogroup", "--clear-groups",
                                  QString::fromUtf8(kProbe)} +
                          arguments);
    }
    ProbeResult result;
    if (!process.waitForFinished(20'000)) {
        process.kill();
        process.waitForFinished(5'000);
    }
    result.output = process.readAll();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("bytes=(\\d+) pid=(\\d+)"))
            .match(QString::fromUtf8(result.output));
    if (match.hasMatch()) {
        result.bytes = match.captured(1).toLongLong();
        result.pid = match.captured(2).toLong();
    }
    return result;
}

mode_t ModeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

TEST(BundledServiceTest, TheRequestGoesThroughTheSocketExactlyAsByTcp) {
    RoadScope road;
    QTemporaryDir runtime;
    const QByteArray path = QFile::encodeName(runtime.filePath("market.sock"));
    RawHttpServer server(path.toStdString());
    server.enqueue(RawHttpServer::okResponse("hello"));
    CurrentServiceHosts() = {kBundledServiceHost, kBundledServiceHost, path};
    CurrentBundledServiceLaunch().program.clear();

    QByteArray page;
    DownloadPage(kSuggestionUrl, page, 80);
    EXPECT_EQ(page, "hello");
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests().at(0),
              "GET /d/searchinventory/suggestion/?term=learn&mkt=us&lang=en_US "
              "HTTP/1.1\r\n"
              "Host: 127.0.0.1\r\n"
              "Accept: text/html, */*\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
              "\r\n");
}

TEST(BundledServiceTest, OnlyTheBundledHostGoesThroughTheSocket) {
    const ServiceHosts bundled{kBundledServiceHost, "search.test:80", "/run/user/1/x.sock"};
    EXPECT_EQ(LocalSocketForHost(bundled, kBundledServiceHost), "/run/user/1/x.sock");
    EXPECT_EQ(LocalSocketForHost(bundled, "search.test:80"), "");
    EXPECT_EQ(LocalSocketForHost(bundled, "127.0.0.1:8381"), "");
    const ServiceHosts named{kBundledServiceHost, kBundledServiceHost};
    EXPECT_EQ(LocalSocketForHost(named, kBundledServiceHost), ""); // no socket: TCP as named
}

TEST(BundledServiceTest, NothingAnsweringAndNothingToStartLeavesAnEmptyPageAtOnce) {
    RoadScope road;
    QTemporaryDir runtime;
    CurrentServiceHosts() = {kBundledServiceHost, kBundledServiceHost,
                             QFile::encodeName(runtime.filePath("corvendi/market.sock"))};
    CurrentBundledServiceLaunch().program.clear();
    QByteArray page;
    const DownloadOutcome outcome = DownloadPage(kSuggestionUrl, page, 80);
    EXPECT_TRUE(page.isEmpty());
    EXPECT_NE(outcome.curlCode, 0);
}

// A service that refuses to start (here a typing slip in market.conf) leaves no socket: the
// request is unanswered, and says why in the service's own words, for the window to show
// rather than leave every run silently empty. A service that starts clears the reason.
TEST(BundledServiceTest, AServiceThatRefusesToStartSaysWhy) {
    RoadScope road;
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    const QString configuration = home.filePath("config/corvendi/market.conf");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(configuration).absolutePath()));
    QFile file(configuration);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[spending]\ndaycap_usd = 1\n");
    file.close();
    const QByteArray socket = QFile::encodeName(home.filePath("run/corvendi/market.sock"));
    CurrentServiceHosts() = {kBundledServiceHost, kBundledServiceHost, socket};
    CurrentBundledServiceLaunch().program = QString::fromLatin1(kMarket);

    const ServiceReply refused = AskDataService(CurrentServiceHosts(), "GET", "/corvendi/status");
    EXPECT_FALSE(refused.answered);
    EXPECT_EQ(refused.refusal.toStdString(),
              "corvendi-market: " + configuration.toStdString() +
                  ", line 2: unknown key daycap_usd in [spending]; did you mean day_cap_usd?");
    EXPECT_EQ(DataSourcesTextFor(refused).text.toStdString(),
              "The data service refused to start: see Data sources");

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[spending]\nday_cap_usd = 1\n");
    file.close();
    const ServiceReply answered = AskDataService(CurrentServiceHosts(), "GET", "/corvendi/status");
    EXPECT_TRUE(answered.answered);
    EXPECT_TRUE(answered.refusal.isEmpty());
    EXPECT_TRUE(BundledServiceRefusal().isEmpty());
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_TRUE(EndServiceOn(socket));
}

TEST(BundledServiceTest, TheSocketIsInTheUsersRuntimeFolder) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(BundledServiceSocketPath(), "/run/user/4242/corvendi/market.sock");
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(BundledServiceTest, TheProgramStartsItsServiceAndASecondInstanceReusesIt) {
    QTemporaryDir runtime;
    ServiceReaper reaper;
    const ProbeResult first = RunProbe({"fetch"}, runtime.path());
    reaper.add(first.pid);
    ASSERT_GT(first.bytes, 200) << first.output.constData();
    ASSERT_GT(first.pid, 0) << first.output.constData();

    const QString socket = runtime.filePath("corvendi/market.sock");
    EXPECT_EQ(ModeOf(runtime.filePath("corvendi")), 0700u);
    EXPECT_EQ(ModeOf(socket), 0600u);

    const ProbeResult second = RunProbe({"fetch"}, runtime.path());
    reaper.add(second.pid);
    EXPECT_EQ(second.bytes, first.bytes) << second.output.constData();
    EXPECT_EQ(second.pid, first.pid) << "the second instance started a service of its own";
}

TEST(BundledServiceTest, EachUserHasTheirOwnServiceAndCannotReachTheOthers) {
    if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "needs root and setpriv to act as a second user";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        GTEST_SKIP() << "no user nobody";
    QProcess check;
    check.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "test", "-x",
                            QString::fromUtf8(kMarket)});
    if (!check.waitForFinished(10'000) || check.exitCode() != 0)
        GTEST_SKIP() << "the build folder is not open to the user nobody";

    QTemporaryDir rootRuntime;
    QTemporaryDir nobodyRuntime;
    ASSERT_EQ(::chown(QFile::encodeName(nobodyRuntime.path()).constData(), nobody->pw_uid,
                      nobody->pw_gid),
              0);
    ::chmod(QFile::encodeName(rootRuntime.path()).constData(), 0700);
    ::chmod(QFile::encodeName(nobodyRuntime.path()).constData(), 0700);

    ServiceReaper reaper;
    const ProbeResult mine = RunProbe({"fetch"}, rootRuntime.path());
    reaper.add(mine.pid);
    const ProbeResult theirs = RunProbe({"fetch"}, nobodyRuntime.path(), "nobody");
    reaper.add(theirs.pid);
    ASSERT_GT(mine.bytes, 200) << mine.output.constData();
    ASSERT_GT(theirs.bytes, 200) << theirs.output.constData();
    ASSERT_GT(mine.pid, 0);
    ASSERT_GT(theirs.pid, 0);
    EXPECT_NE(mine.pid, theirs.pid);
    // Their service runs as them.
    struct stat owner {};
    ASSERT_EQ(::stat(QStringLiteral("/proc/%1").arg(theirs.pid).toUtf8().constData(), &owner), 0);
    EXPECT_EQ(owner.st_uid, nobody->pw_uid);

    const QString mySocket = rootRuntime.filePath("corvendi/market.sock");
    const QString theirSocket = nobodyRuntime.filePath("corvendi/market.sock");
    // They cannot even connect to mine.
    const ProbeResult intruder = RunProbe({"connect", mySocket}, nobodyRuntime.path(), "nobody");
    EXPECT_TRUE(intruder.output.startsWith("refused:")) << intruder.output.constData();
    // Root passes the file's mode, but their service serves nobody else.
    const ProbeResult prying = RunProbe({"fetch-via", theirSocket}, rootRuntime.path());
    EXPECT_EQ(prying.bytes, 0) << prying.output.constData();
}

} // namespace
