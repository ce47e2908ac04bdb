// --socket PATH: the service of one user on a Unix socket. The file is the owner's alone, a
// leftover from a service that ended is replaced, a running service is never displaced, and the
// service's own paths answer there and not on a TCP port.
#include "MarketTestClient.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace marketclient;

namespace {

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size(), sizeof addr.sun_path - 1));
    return addr;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

std::string SuggestTarget() {
    return "/d/searchinventory/suggestion/?term=learn&mkt=us&lang=en_US";
}

TEST(MarketSocket, ServesTheSocketMadeForItsOwnerAlone) {
    ScratchFolder scratch;
    const std::string folder = scratch.path() + "/corvendi";
    const std::string socket = folder + "/market.sock";
    MarketProcess market({"--delay-ms", "0", "--socket", socket});
    ASSERT_NE(market.output().find("listening on " + socket), std::string::npos) << market.output();
    EXPECT_TRUE(S_ISSOCK(ModeOf(socket)));
    EXPECT_EQ(ModeOf(socket) & 07777, 0600u);
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);

    const std::string answer = ExchangeOn(socket, SuggestTarget());
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(Body(answer).find("learn"), std::string::npos);
}

TEST(MarketSocket, ALeftoverSocketIsReplacedALiveOneRefused) {
    ScratchFolder scratch;
    const std::string socket = scratch.path() + "/market.sock";
    {
        // What a service killed outright leaves: the file, and nobody behind it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un addr = AddressOf(socket);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    MarketProcess first({"--delay-ms", "0", "--socket", socket});
    ASSERT_NE(first.output().find("listening on"), std::string::npos) << first.output();

    MarketProcess second({"--delay-ms", "0", "--socket", socket});
    const int status = second.waitForExit(10'000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(second.output().find("another corvendi-market already serves " + socket),
              std::string::npos)
        << second.output();
    // The first one still serves.
    EXPECT_EQ(ExchangeOn(socket, SuggestTarget()).rfind("HTTP/1.1 200", 0), 0u);
}

TEST(MarketSocket, AFileThatIsNotASocketIsLeftAlone) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/market.sock";
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    MarketProcess market({"--socket", path});
    const int status = market.waitForExit(10'000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(market.output().find("is not a socket"), std::string::npos) << market.output();
    EXPECT_TRUE(S_ISREG(ModeOf(path)));
}

TEST(MarketSocket, ItsSocketFileGoesWhenItEnds) {
    ScratchFolder scratch;
    const std::string socket = scratch.path() + "/market.sock";
    {
        MarketProcess market({"--delay-ms", "0", "--socket", socket, "--idle-exit", "1"});
        ASSERT_NE(market.output().find("listening on"), std::string::npos) << market.output();
        const int status = market.waitForExit(10'000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(ModeOf(socket), 0u) << "the socket file is still there";
}

// An answer without its Date header, which differs from one second to the next.
std::string WithoutDate(const std::string& answer) {
    const std::size_t at = answer.find("\r\nDate: ");
    if (at == std::string::npos)
        return answer;
    return answer.substr(0, at) + answer.substr(answer.find("\r\n", at + 2));
}

struct AdministrativeCase {
    const char* method;
    const char* target;
    int onSocket;           // the status the Unix socket answers with
    const char* socketBody; // what that answer's body holds
};

// The service's own paths answer on the Unix socket, to its owner. On a TCP port, which every
// local user can reach, each answers exactly as an unknown page asked the same way does, so
// that nothing tells the paths are there.
TEST(MarketSocket, AdministrativePathsAnswerOnTheSocketAlone) {
    ScratchFolder scratch;
    // A home of their own: no configuration (the demo market), a cache folder, no keyring.
    const std::string home = scratch.path();
    auto prepare = [home] { UseScratchHome(home); };
    const std::string socket = home + "/market.sock";
    MarketProcess onSocket({"--delay-ms", "0", "--socket", socket}, prepare);
    MarketProcess onPort({"--delay-ms", "0", "--port", "0"}, prepare);
    ASSERT_TRUE(onSocket.listening()) << onSocket.output();
    ASSERT_GT(onPort.port(), 0) << onPort.output();

    const AdministrativeCase cases[] = {
        {"GET", "/corvendi/status", 200, "\"synthetic\": true"},
        {"GET", "/corvendi/status?pretty=1", 200, "\"synthetic\": true"},
        {"HEAD", "/corvendi/status", 200, ""},
        {"POST", "/corvendi/reload", 200, "{\"ok\":true}"},
        {"POST", "/corvendi/clear-cache", 200, "{\"ok\":true}"},
        {"GET", "/corvendi/clear-cache", 405, "\"ok\":false"},
        {"GET", "/corvendi/no-such-path", 404, "\"ok\":false"},
        {"GET", "/corvendi/settings", 200, "\"settings\""},
        {"PUT", "/corvendi/settings", 400, "\"ok\":false"},
        {"DELETE", "/corvendi/settings", 405, "\"ok\":false"},
        {"PUT", "/corvendi/credentials/serpapi", 200, "\"ok\":true"},
        {"DELETE", "/corvendi/credentials/serpapi", 200, "\"ok\":true"},
        {"DELETE", "/corvendi/credentials/no-such-provider", 404, "\"ok\":false"},
        {"POST", "/corvendi/check/serpapi", 200, "\"line\":\"serpapi: "},
    };
    for (const AdministrativeCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const std::string local = RequestOver(ConnectUnix(socket), c.method, c.target);
        EXPECT_EQ(local.rfind("HTTP/1.1 " + std::to_string(c.onSocket) + " ", 0), 0u) << local;
        EXPECT_EQ(Header(local, "Content-Type"), "application/json") << local;
        EXPECT_NE(Body(local).find(c.socketBody), std::string::npos) << local;

        const std::string overTcp = RequestOver(Connect(onPort.port()), c.method, c.target);
        const std::string unknown = RequestOver(Connect(onPort.port()), c.method, "/no/such/page");
        ASSERT_FALSE(unknown.empty());
        EXPECT_EQ(WithoutDate(overTcp), WithoutDate(unknown));
        EXPECT_EQ(overTcp.find("corvendi"), std::string::npos) << overTcp;
    }
}

} // namespace

// A keyword file of the configuration that was moved or deleted does not keep the service from
// starting: it is left out, and the status names it with the reason, for the program to show.
// A reload asked for meanwhile still refuses the configuration, naming the file.
TEST(MarketSocket, AKeywordFileGoneSinceItWasListedIsNamedInTheStatus) {
    ScratchFolder scratch;
    const std::string home = scratch.path();
    const std::string gone = home + "/moved-away.csv";
    const std::string configuration = home + "/market.conf";
    std::FILE* file = std::fopen(configuration.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(("[files]\nkeywords=" + gone + "\n").c_str(), file);
    std::fclose(file);
    auto prepare = [home] { UseScratchHome(home); };
    const std::string socket = home + "/market.sock";
    MarketProcess market({"--delay-ms", "0", "--socket", socket, "--config", configuration},
                         prepare);
    ASSERT_TRUE(market.listening()) << market.output();

    const std::string status = Body(ExchangeOn(socket, "/corvendi/status"));
    EXPECT_NE(status.find("\"path\": \"" + gone + "\""), std::string::npos) << status;
    EXPECT_NE(status.find(gone + ": cannot be opened: No such file or directory"),
              std::string::npos)
        << status;
    const std::string suggestions = ExchangeOn(socket, SuggestTarget());
    EXPECT_EQ(suggestions.rfind("HTTP/1.1 200", 0), 0u) << suggestions;

    const std::string reload = RequestOver(ConnectUnix(socket), "POST", "/corvendi/reload");
    EXPECT_EQ(reload.rfind("HTTP/1.1 422 ", 0), 0u) << reload;
    EXPECT_NE(Body(reload).find(gone + ": cannot be opened"), std::string::npos) << reload;
}
