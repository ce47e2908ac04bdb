// --socket PATH: the service of one user on a Unix socket. The file is the owner's alone, a
// leftover from a service that ended is replaced, and a running service is never displaced.
#include "MarketTestClient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace marketclient;

namespace {

// A fresh folder under the temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "market-socket-XXXXXX");
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size(), sizeof addr.sun_path - 1));
    return addr;
}

// The whole answer to one request on the Unix socket; empty when no connection could be made.
std::string ExchangeOn(const std::string& path, const std::string& target) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = AddressOf(path);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return {};
    }
    Send(fd, RequestHead(target));
    return ReadToClose(fd);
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

} // namespace
