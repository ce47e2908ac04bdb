// The real corvendi-market and its configuration: a market.conf it cannot take stops the start
// with the file, the line and what is wrong, and a reload keeps the configuration in force; a
// session bus that takes connections and never answers holds neither the start nor --check.

#include "LiveMarketFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace livemarket;
using marketclient::Body;
using marketclient::ExchangeOn;

namespace {

constexpr const char* kSecretKey = "sk-test-5c4b3a2918f7e6d";

QJsonObject StatusObject(const std::string& socket) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(Status(socket))).object();
}

// A market.conf the service must refuse, and what the refusal says after the file's path.
struct BadFile {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* said;
};

std::vector<BadFile> BadFiles() {
    return {
        {"an unknown key",
         [](const std::string& path) {
             WriteFile(path, "[sources]\nsupply = wikipedia\n[spending]\ndaycap_usd = 0.5\n");
         },
         ", line 4: unknown key daycap_usd in [spending]; did you mean day_cap_usd?"},
        {"an unknown section",
         [](const std::string& path) { WriteFile(path, "[spendng]\nday_cap_usd = 0.5\n"); },
         ", line 1: unknown section [spendng]; did you mean [spending]?"},
        {"a cap with a thousands separator",
         [](const std::string& path) { WriteFile(path, "[spending]\nrun_cap_usd = 1,000\n"); },
         ", line 2: [spending] run_cap_usd wants an amount from 0 to 1000000, not \"1,000\": "
         "write 1000, without separators"},
        {"a whole number that is not one",
         [](const std::string& path) { WriteFile(path, "[cache]\ndemand_days = nan\n"); },
         ", line 2: [cache] demand_days wants a whole number from 0 to 3650, not \"nan\": write "
         "digits only, such as 30"},
        {"binary garbage",
         [](const std::string& path) {
             std::string bytes;
             for (int i = 0; i < 3000; ++i)
                 bytes += static_cast<char>((i * 131 + 7) & 0xFF);
             WriteFile(path, bytes);
         },
         ", line 1: holds the control byte 0x07, which no text file has; is this the right file?"},
        {"a symbolic link loop",
         [](const std::string& path) {
             ::unlink(path.c_str());
             ASSERT_EQ(::symlink(path.c_str(), path.c_str()), 0);
         },
         ": cannot be opened: Too many levels of symbolic links"},
        {"a file over 1 MiB",
         [](const std::string& path) {
             WriteFile(path, "[cache]\n");
             ASSERT_EQ(::truncate(path.c_str(), 200L * 1024 * 1024), 0);
         },
         ": too large for a configuration file (209715200 bytes, at most 1 MiB)"},
    };
}

TEST(ConfigLive, ABadConfigurationStopsTheStartSayingWhere) {
    for (const BadFile& bad : BadFiles()) {
        LiveHome home;
        bad.make(home.config());
        auto* process = home.start();
        EXPECT_FALSE(process->listening()) << bad.name << ": " << process->output();
        const int status = process->waitForExit(10'000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << bad.name;
        const std::string said = "corvendi-market: " + home.config() + bad.said + "\n";
        EXPECT_NE(process->output().find(said), std::string::npos)
            << bad.name << ": " << process->output();
    }
}

// Refused on reload with 422 and the same text; the configuration in force stays, and the
// service never falls back to the demo market because a file could not be read.
TEST(ConfigLive, ABadConfigurationIsRefusedOnReloadAndTheOldOneStays) {
    FakeProviderServer wikipedia([](const auto&) {
        return FakeProviderServer::Reply::json(
            R"({"query":{"searchinfo":{"totalhits":5},"search":[]}})");
    });
    LiveHome home;
    home.configure("wikipedia", "[wikipedia]\nbase_url = " + wikipedia.baseUrl() +
                                    "\n[spending]\nday_cap_usd = 0.25\n");
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    for (const BadFile& bad : BadFiles()) {
        bad.make(home.config());
        const std::string answer = Request(home.socket(), "POST", "/corvendi/reload");
        EXPECT_EQ(answer.rfind("HTTP/1.1 422", 0), 0u) << bad.name << ": " << answer;
        const QJsonObject body =
            QJsonDocument::fromJson(QByteArray::fromStdString(Body(answer))).object();
        EXPECT_EQ(body["error"].toString().toStdString(), home.config() + bad.said) << bad.name;
        const QJsonObject status = StatusObject(home.socket());
        EXPECT_FALSE(status["synthetic"].toBool()) << bad.name;
        EXPECT_EQ(status["spending"].toObject()["day_cap_usd"].toDouble(), 0.25) << bad.name;
        EXPECT_EQ(PageCount(Body(ExchangeOn(home.socket(), SearchTarget("learn golf")))), 5)
            << bad.name;
        ::unlink(home.config().c_str());
    }
}

// A session bus that takes connections and never says a word, as a broken desktop leaves one.
class SilentBus {
public:
    explicit SilentBus(std::string path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 64) == 0;
        accepting_ = std::thread([this] {
            for (;;) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0)
                    return;
                held_.push_back(client); // open and silent until the bus goes
            }
        });
    }
    ~SilentBus() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        accepting_.join();
        for (int client : held_)
            ::close(client);
        ::unlink(path_.c_str());
    }
    bool bound() const { return bound_; }
    std::string address() const { return "unix:path=" + path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    std::vector<int> held_;
    std::thread accepting_;
};

TEST(ConfigLive, ASilentSessionBusHoldsNeitherTheStartNorTheCheck) {
    const std::map<std::string, long long> figures = {{"learn golf", 4242}};
    FakeProviderServer serpapi([&](const auto& request) { return SerpApiCount(figures, request); });
    LiveHome home;
    SilentBus bus(home.root() + "/bus");
    ASSERT_TRUE(bus.bound());
    home.configure("serpapi", "[serpapi]\nbase_url = " + serpapi.baseUrl() + "\n");
    WriteFile(home.credentials(), std::string("[serpapi]\nkey = ") + kSecretKey + "\n");
    home.environment = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};

    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const std::string log = home.process().output("read instead\n", 5000);
    EXPECT_NE(log.find("corvendi-market: the session bus or the desktop's Secret Service on it "
                       "did not answer within 1.5 s; the credentials file is read instead\n"),
              std::string::npos)
        << log;
    // The key came from the file, and the next reload does not wait for the bus again.
    EXPECT_EQ(ResearchRun(home.socket()).at("learn golf"), 4242);
    EXPECT_NE(serpapi.requests().back().target.find(kSecretKey), std::string::npos);
    EXPECT_EQ(Body(Request(home.socket(), "POST", "/corvendi/reload")), "{\"ok\":true}\n");
    EXPECT_NE(home.process().output("not asked again", 5000).find("not asked again"),
              std::string::npos);
    home.stop(); // ends cleanly, not held at exit by the thread still waiting on the bus

    const auto [check, code] = home.run({"--config", home.config(), "--check=serpapi"});
    EXPECT_EQ(code, 0) << check;
    EXPECT_NE(check.find("serpapi: ok, cost $0.000\n"), std::string::npos) << check;
    EXPECT_NE(check.find("did not answer within 1.5 s"), std::string::npos) << check;
}

} // namespace
