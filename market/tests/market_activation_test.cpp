// Started by a service manager: the market serves the listening socket it inherits on descriptor
// 3 (LISTEN_FDS/LISTEN_PID) and may end when idle, leaving later connections queued for the next
// start.
#include "Market.h"
#include "MarketTestClient.h"
#include "PageReader.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace market;
using namespace marketclient;

namespace {

int ListeningSocket(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return -1;
    port = ntohs(addr.sin_port);
    return fd;
}

// In the child, before exec: Fd becomes descriptor 3, handed over the way systemd does it.
auto HandOver(int fd, bool forThisProcess = true) {
    return [fd, forThisProcess] {
        if (fd == 3)
            ::fcntl(fd, F_SETFD, 0); // dup2 onto itself would keep close-on-exec
        else
            ::dup2(fd, 3); // the copy has close-on-exec cleared
        const std::string pid = std::to_string(forThisProcess ? ::getpid() : ::getppid());
        ::setenv("LISTEN_PID", pid.c_str(), 1);
        ::setenv("LISTEN_FDS", "1", 1);
    };
}

// A listening Unix socket at Path that every local user may connect to, as far as the file's
// mode goes; -1 when it cannot be made.
int ListeningUnixSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 16) != 0 || ::chmod(path.c_str(), 0666) != 0)
        return -1;
    return fd;
}

// The answer to GET Target on the Unix socket Path, asked as the user Uid from a child process:
// "" when the connection was made but nothing came back, "<no connection>" when none was made.
std::string AskAsUser(uid_t uid, gid_t gid, const std::string& path, const std::string& target) {
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0)
        return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const int fd = ConnectUnix(path);
        const std::string answer = fd < 0 ? "<no connection>" : RequestOver(fd, "GET", target);
        const bool written =
            ::write(pipeFd[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(pipeFd[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "<cannot become that user>";
}

std::string SuggestTarget() {
    return "/d/searchinventory/suggestion/?term=learn%20guitar&mkt=us&lang=en_US";
}

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace

TEST(MarketActivation, ServesTheInheritedSocketEndsWhenIdleAndLeavesLaterClientsQueued) {
    int port = 0;
    const int listener = ListeningSocket(port);
    ASSERT_GE(listener, 0);
    const Market m;
    {
        MarketProcess market({"--delay-ms", "0", "--idle-exit", "1", "--port", "1"},
                             HandOver(listener));
        // The inherited socket wins over --port; its address is the one named.
        ASSERT_EQ(market.output(),
                  "corvendi-market listening on 127.0.0.1:" + std::to_string(port) + "\n");
        const auto rows = pagereader::SuggestionRows(Body(Exchange(port, SuggestTarget())));
        EXPECT_EQ(rows.size(), m.suggestions("learn guitar").size());

        const int status = market.waitForExit(10'000);
        ASSERT_TRUE(WIFEXITED(status)) << market.output();
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(market.output("no connection for 1 s", 2'000).find("no connection for 1 s"),
                  std::string::npos)
            << market.output();
    }
    // A client arriving now waits in the socket's queue, which outlived the market...
    const int late = Connect(port);
    ASSERT_GE(late, 0);
    ASSERT_TRUE(Send(late, RequestHead("/search?p=%22late%22")));
    // ...and the next market started on that socket answers it.
    MarketProcess next({"--delay-ms", "0"}, HandOver(listener));
    ASSERT_EQ(next.port(), port) << next.output();
    EXPECT_EQ(pagereader::SupplyText(Body(ReadToClose(late))), std::to_string(m.pages("late")));
    ::close(listener);
}

TEST(MarketActivation, VariablesForAnotherProcessAreIgnored) {
    int port = 0;
    const int listener = ListeningSocket(port);
    ASSERT_GE(listener, 0);
    MarketProcess market({"--port", "0", "--delay-ms", "0"}, HandOver(listener, false));
    ASSERT_GT(market.port(), 0) << market.output();
    EXPECT_NE(market.port(), port);
    EXPECT_EQ(pagereader::SupplyText(Body(Exchange(market.port(), "/search?p=%22x%22"))),
              std::to_string(Market().pages("x")));
    ::close(listener);
}

TEST(MarketActivation, RefusesADescriptorThatIsNotAListeningSocket) {
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    int unbound = ::socket(AF_INET, SOCK_STREAM, 0);
    for (int fd : {pipeFd[0], unbound}) {
        MarketProcess market({"--port", "0"}, HandOver(fd));
        EXPECT_EQ(market.port(), 0);
        const int status = market.waitForExit(10'000);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(market.output().find("inherited descriptor 3"), std::string::npos)
            << market.output();
    }
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    ::close(unbound);
}

// The installed user socket unit hands over a Unix socket: that counts as the per-user socket,
// where the service's own paths answer, and only to its owner. A TCP socket handed over keeps
// them to itself.
TEST(MarketActivation, AnInheritedUnixSocketIsTheOwnersAndServesTheAdministrativePaths) {
    char pattern[] = "/tmp/market-activation-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    ::chmod(folder.c_str(), 0711); // another user may reach the socket, were it not refused
    const std::string path = folder + "/market.sock";
    const int unixListener = ListeningUnixSocket(path);
    ASSERT_GE(unixListener, 0);
    int port = 0;
    const int tcpListener = ListeningSocket(port);
    ASSERT_GE(tcpListener, 0);
    auto inHome = [folder](int fd) {
        return [folder, handOver = HandOver(fd)] {
            UseScratchHome(folder);
            handOver();
        };
    };
    {
        MarketProcess onUnix({"--delay-ms", "0"}, inHome(unixListener));
        ASSERT_EQ(onUnix.output(), "corvendi-market listening on " + path + "\n");
        MarketProcess onTcp({"--delay-ms", "0"}, inHome(tcpListener));
        ASSERT_EQ(onTcp.port(), port) << onTcp.output();

        const std::string status = ExchangeOn(path, "/corvendi/status");
        EXPECT_EQ(status.rfind("HTTP/1.1 200 ", 0), 0u) << status;
        EXPECT_NE(Body(status).find("\"synthetic\": true"), std::string::npos) << status;
        const std::string overTcp = Exchange(port, "/corvendi/status");
        EXPECT_EQ(overTcp.rfind("HTTP/1.1 404 ", 0), 0u) << overTcp;

        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() == 0 && nobody != nullptr) {
            EXPECT_EQ(AskAsUser(nobody->pw_uid, nobody->pw_gid, path, "/corvendi/status"), "");
            EXPECT_EQ(AskAsUser(nobody->pw_uid, nobody->pw_gid, path, SuggestTarget()), "");
        }
        // Its owner is still served.
        EXPECT_EQ(ExchangeOn(path, SuggestTarget()).rfind("HTTP/1.1 200 ", 0), 0u);
    }
    ::close(unixListener);
    ::close(tcpListener);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The service manager's own tool, when it is installed: it binds the socket and starts the market
// on it, as the socket unit does.
TEST(MarketActivation, ServesUnderSystemdSocketActivate) {
    const std::string tool = FindProgram("systemd-socket-activate");
    if (tool.empty())
        GTEST_SKIP() << "systemd-socket-activate is not installed (Debian package systemd)";
    int port = 0;
    const int probe = ListeningSocket(port); // a free port, released for the tool to take
    ASSERT_GE(probe, 0);
    ::close(probe);

    int pipeFd[2];
    ASSERT_EQ(::pipe2(pipeFd, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::dup2(pipeFd[1], 2);
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        ::execl(tool.c_str(), tool.c_str(), "-l", listen.c_str(),
                CORVENDI_BIN_DIR "/corvendi-market", "--delay-ms", "0", "--idle-exit", "2",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    // The tool listens first and starts the market at the first connection.
    std::string answer;
    for (int i = 0; i < 100 && answer.empty(); ++i) {
        answer = Exchange(port, SuggestTarget());
        if (answer.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string output;
    const std::string named =
        "corvendi-market listening on 127.0.0.1:" + std::to_string(port) + "\n";
    ReadUntil(pipeFd[0], output, named, 5'000);
    EXPECT_NE(output.find(named), std::string::npos) << output;
    EXPECT_EQ(pagereader::SuggestionRows(Body(answer)).size(),
              Market().suggestions("learn guitar").size())
        << answer.substr(0, 200);

    // It ends by itself once idle.
    int status = -1;
    for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!WIFEXITED(status)) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "still running after 6 s idle:\n" << output;
    } else {
        ReadUntil(pipeFd[0], output, "\x01never printed\x01", 5'000);
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    }
    ::close(pipeFd[0]);
}
