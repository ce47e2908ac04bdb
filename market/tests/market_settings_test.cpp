// The service owns market.conf and the provider secrets: on its owner's socket the window reads
// the settings (never a secret), changes them (the file keeps what the user wrote around them,
// or nothing changes at all), stores and removes secrets, and checks a provider.
#include "FakeProviderServer.h"
#include "MarketTestClient.h"
#include "ScratchFolder.h"
#include "config/Credentials.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace marketclient;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The whole answer to Method Target with Body, on the Unix socket at Path.
std::string Send(const std::string& path, const std::string& method, const std::string& target,
                 const std::string& body = {}) {
    const int fd = ConnectUnix(path, 30);
    if (fd < 0)
        return {};
    marketclient::Send(fd, method + " " + target +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body);
    return ReadToClose(fd);
}

bool HasStatus(const std::string& answer, int status) {
    return answer.rfind("HTTP/1.1 " + std::to_string(status) + " ", 0) == 0;
}

// A service of its own on a Unix socket, its home in a scratch folder: market.conf and the
// credentials file where the service looks for them by default, no keyring.
class SettingsService : public ::testing::Test {
protected:
    void start(const std::string& environment = {}) {
        const std::string home = scratch_.path();
        market_ = std::make_unique<MarketProcess>(
            std::vector<std::string>{"--delay-ms", "0", "--socket", socket()}, [home, environment] {
                ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
                ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
                ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
                if (!environment.empty())
                    ::setenv("CORVENDI_SERPAPI_KEY", environment.c_str(), 1);
            });
        ASSERT_TRUE(market_->listening()) << market_->output();
    }
    std::string socket() const { return scratch_.path() + "/market.sock"; }
    std::string configPath() const { return scratch_.path() + "/config/corvendi/market.conf"; }
    std::string credentialsPath() const { return scratch_.path() + "/config/corvendi/credentials"; }
    std::string request(const std::string& method, const std::string& target,
                        const std::string& body = {}) {
        return Send(socket(), method, target, body);
    }

    ScratchFolder scratch_;
    std::unique_ptr<MarketProcess> market_;
};

const char* const kHandWritten = "# My market settings, edited by hand.\r\n"
                                 "\r\n"
                                 "[spending]\r\n"
                                 "; a cap keeps a long run cheap\r\n"
                                 "day_cap_usd   =  1.00\r\n"
                                 "month_cap_usd = 20\r\n"
                                 "\r\n"
                                 "[service]\r\n"
                                 "max_suggestions = 500   \r\n"
                                 "# the end\r\n";

// Only the changed values differ: comments, blank lines, line endings, the spacing around "=",
// the order and a key the window knows nothing of stay as they were written. The file is
// replaced in one step (a new file renamed over the old, with the old one's mode), and the
// change is in force at once.
TEST_F(SettingsService, AChangeKeepsEverythingElseTheUserWroteByteForByte) {
    WriteFile(configPath(), kHandWritten, 0640);
    start();
    const ino_t before = InodeOf(configPath());

    const std::string answer =
        request("PUT", "/corvendi/settings",
                R"({"settings": {"spending": {"day_cap_usd": "2.50", "month_cap_usd": null},
                                 "cache": {"supply_days": "7"}}})");
    ASSERT_TRUE(HasStatus(answer, 200)) << answer;
    EXPECT_EQ(ReadFile(configPath()), "# My market settings, edited by hand.\r\n"
                                      "\r\n"
                                      "[spending]\r\n"
                                      "; a cap keeps a long run cheap\r\n"
                                      "day_cap_usd   =  2.50\r\n"
                                      "\r\n"
                                      "[service]\r\n"
                                      "max_suggestions = 500   \r\n"
                                      "# the end\r\n"
                                      "\r\n"
                                      "[cache]\r\n"
                                      "supply_days = 7\r\n");
    EXPECT_NE(InodeOf(configPath()), before);
    EXPECT_EQ(ModeOf(configPath()), 0640u);
    for (const auto& entry :
         std::filesystem::directory_iterator(scratch_.path() + "/config/corvendi"))
        EXPECT_EQ(entry.path().filename().string().rfind("market.conf.", 0), std::string::npos)
            << "a temporary file stayed behind: " << entry.path();

    const std::string status = Body(ExchangeOn(socket(), "/corvendi/status"));
    EXPECT_NE(status.find("\"day_cap_usd\": 2.5"), std::string::npos) << status;
    const std::string settings = Body(request("GET", "/corvendi/settings"));
    EXPECT_NE(settings.find("\"day_cap_usd\":\"2.50\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"month_cap_usd\":null"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"max_suggestions\":\"500\""), std::string::npos) << settings;
}

// A service with no market.conf yet makes it, folder and all.
TEST_F(SettingsService, AFirstChangeMakesTheFile) {
    start();
    const std::string answer = request("PUT", "/corvendi/settings",
                                       R"({"settings": {"spending": {"run_cap_usd": "0.5"}}})");
    ASSERT_TRUE(HasStatus(answer, 200)) << answer;
    EXPECT_EQ(ReadFile(configPath()), "[spending]\nrun_cap_usd = 0.5\n");
}

struct RefusedChange {
    const char* body;
    int status;
    const char* named; // what the refusal names: the line and the key
};

// A change the service would refuse to read is refused before it is written: the answer names
// the line the key would have and the key, the file stays byte for byte, the settings in force
// stay.
TEST_F(SettingsService, ARefusedChangeNamesTheLineAndKeyAndChangesNothing) {
    WriteFile(configPath(), kHandWritten);
    start();
    const ino_t before = InodeOf(configPath());
    const RefusedChange cases[] = {
        {R"({"settings": {"spending": {"day_cap_usd": "lots"}}})", 422,
         "market.conf, line 5: [spending] day_cap_usd"},
        {R"({"settings": {"spending": {"daycap_usd": "3"}}})", 422,
         "market.conf, line 7: unknown key daycap_usd in [spending]; did you mean day_cap_usd?"},
        {R"({"settings": {"sources": {"demand": "no-such-source"}}})", 422,
         "market.conf, line 13: [sources] demand names an unknown source"},
        {R"({"settings": {"spending": {"day_cap_usd": "1\n[x]"}}})", 400, "day_cap_usd"},
        {R"({"settings": {"spending": {"day_cap_usd": 3}}})", 400, "wants a string or null"},
        {R"({"settings": [1, 2]})", 400, "the body wants"},
        {R"(not json at all)", 400, "not a JSON object"},
    };
    for (const RefusedChange& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string answer = request("PUT", "/corvendi/settings", c.body);
        EXPECT_TRUE(HasStatus(answer, c.status)) << answer;
        EXPECT_NE(Body(answer).find(c.named), std::string::npos) << answer;
        EXPECT_EQ(ReadFile(configPath()), kHandWritten);
        EXPECT_EQ(InodeOf(configPath()), before);
    }
    const std::string status = Body(ExchangeOn(socket(), "/corvendi/status"));
    EXPECT_NE(status.find("\"day_cap_usd\": 1"), std::string::npos) << status;
}

// A body past 64 KiB is refused unread, before anything else looks at it.
TEST_F(SettingsService, AnOversizedBodyIsRefused) {
    WriteFile(configPath(), kHandWritten);
    start();
    const std::string body =
        R"({"settings": {"spending": {"day_cap_usd": ")" + std::string(70 * 1024, '1') + R"("}}})";
    const std::string answer = request("PUT", "/corvendi/settings", body);
    EXPECT_TRUE(HasStatus(answer, 413)) << answer.substr(0, 200);
    EXPECT_EQ(ReadFile(configPath()), kHandWritten);
}

// A change that reads well but cannot be put in force (a keyword file that is not there) is
// refused too, and the file goes back as it was.
TEST_F(SettingsService, AChangeThatCannotBeAppliedLeavesTheFileAsItWas) {
    WriteFile(configPath(), kHandWritten);
    start();
    const std::string gone = scratch_.path() + "/gone.csv";
    const std::string answer = request(
        "PUT", "/corvendi/settings", R"({"settings": {"files": {"keywords": ")" + gone + R"("}}})");
    EXPECT_TRUE(HasStatus(answer, 422)) << answer;
    EXPECT_NE(Body(answer).find(gone + ": cannot be opened"), std::string::npos) << answer;
    EXPECT_EQ(ReadFile(configPath()), kHandWritten);
}

const char* const kSecrets[] = {"login-secret-7f3a", "password-secret-9c2e", "serpapi-secret-41d0",
                                "refresh-secret-c88b", "client-secret-2e6f"};

// The settings say of each secret only whether it is set and where it is kept, whatever the
// file and the environment hold; a secret stored or removed never comes back in an answer or
// the log.
TEST_F(SettingsService, ASecretNeverAppearsInAnAnswerOrTheLog) {
    WriteFile(credentialsPath(),
              std::string("[dataforseo]\nlogin = ") + kSecrets[0] + "\npassword = " + kSecrets[1] +
                  "\n[serpapi]\nkey = " + kSecrets[2] + "\n[google_ads]\nrefresh_token = " +
                  kSecrets[3] + "\nclient_secret = " + kSecrets[4] + "\n",
              0600);
    // Secrets in the settings' own fields too: a key pasted into the wrong box is still shown.
    WriteFile(configPath(), std::string("[google_ads]\nclient_id = client-id-0001\n"));
    start("environment-secret-5b7d");

    std::string answers = request("GET", "/corvendi/settings");
    ASSERT_TRUE(HasStatus(answers, 200)) << answers;
    const std::string settings = Body(answers);
    EXPECT_NE(settings.find(R"("login":{"kept":"file","set":true})"), std::string::npos)
        << settings;
    EXPECT_NE(settings.find(R"("key":{"kept":"environment","set":true})"), std::string::npos)
        << settings;

    const std::string stored = request("PUT", "/corvendi/credentials/dataforseo",
                                       R"({"login": "stored-login-a1b2", "password": ""})");
    EXPECT_TRUE(HasStatus(stored, 200)) << stored;
    EXPECT_NE(Body(stored).find("\"kept\":\"file\""), std::string::npos) << stored;
    EXPECT_EQ(ModeOf(credentialsPath()), 0600u);
    EXPECT_NE(ReadFile(credentialsPath()).find("login = stored-login-a1b2"), std::string::npos);
    EXPECT_EQ(ReadFile(credentialsPath()).find("password"), std::string::npos);
    answers += stored;
    answers += request("PUT", "/corvendi/credentials/serpapi", R"({"key": 12})");
    answers += request("PUT", "/corvendi/credentials/serpapi", R"({"refresh-secret-c88b": "x"})");
    answers += request("PUT", "/corvendi/credentials/serpapi", "{\"key\": \"a\nb-secret\"}");
    const std::string removed = request("DELETE", "/corvendi/credentials/google-ads");
    EXPECT_TRUE(HasStatus(removed, 200)) << removed;
    answers += removed;
    answers += request("GET", "/corvendi/settings");
    EXPECT_NE(answers.find(R"("refresh_token":{"kept":"","set":false})"), std::string::npos)
        << answers;
    answers += request("POST", "/corvendi/check/dataforseo",
                       R"({"credentials": {"password": "given-secret-d4"}})");

    const std::string log = market_->output();
    for (const std::string secret :
         {kSecrets[0], kSecrets[1], kSecrets[2], kSecrets[3], kSecrets[4],
          "environment-secret-5b7d", "stored-login-a1b2", "given-secret-d4", "b-secret"}) {
        EXPECT_EQ(answers.find(secret), std::string::npos) << secret << " in " << answers;
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
    }
}

// The check calls the provider with the stored secret, or with one given for this check alone,
// and answers the line --check prints, cost included.
TEST_F(SettingsService, TheCheckAnswersTheProvidersLine) {
    FakeProviderServer serpapi([](const FakeProviderServer::Request& r) {
        if (r.target.find("api_key=given-key-1234") != std::string::npos)
            return FakeProviderServer::Reply::json(R"({"total_searches_left": 100})");
        return FakeProviderServer::Reply::json(R"({"error": "Invalid API key."})", 401);
    });
    // The stored address is a closed port: the given one wins for the first check alone.
    WriteFile(configPath(), "[serpapi]\nbase_url = http://127.0.0.1:1\n");
    WriteFile(credentialsPath(), "[serpapi]\nkey = stored-key-5678\n", 0600);
    start();

    const std::string given = request(
        "POST", "/corvendi/check/serpapi",
        R"({"credentials": {"key": "given-key-1234"}, "settings": {"serpapi": {"base_url": ")" +
            serpapi.baseUrl() + R"("}}})");
    EXPECT_TRUE(HasStatus(given, 200)) << given;
    EXPECT_NE(Body(given).find(R"("line":"serpapi: ok, cost $0.000")"), std::string::npos) << given;
    EXPECT_NE(Body(given).find(R"("ok":true)"), std::string::npos) << given;

    const std::string stored =
        request("POST", "/corvendi/check/serpapi",
                R"({"settings": {"serpapi": {"base_url": ")" + serpapi.baseUrl() + R"("}}})");
    EXPECT_NE(Body(stored).find(R"("ok":false)"), std::string::npos) << stored;
    EXPECT_NE(Body(stored).find("serpapi: bad credentials"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("stored-key-5678"), std::string::npos) << stored;
    ASSERT_EQ(serpapi.requests().size(), 2u);
    EXPECT_NE(serpapi.requests().back().target.find("stored-key-5678"), std::string::npos);

    EXPECT_TRUE(HasStatus(request("POST", "/corvendi/check/serpapi", "{}"), 200));
    EXPECT_TRUE(HasStatus(request("POST", "/corvendi/check/serpapi", "[1]"), 400));
    EXPECT_TRUE(HasStatus(request("POST", "/corvendi/check/synthetic"), 404));
    EXPECT_TRUE(HasStatus(request("GET", "/corvendi/check/serpapi"), 405));
}

// {"<name>": Value} as JSON, Value escaped as a JSON string must be.
std::string JsonField(const char* name, const std::string& value) {
    return QJsonDocument(QJsonObject{{QString::fromLatin1(name), QString::fromStdString(value)}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Paths with the bytes another file format would quote, escape or cut (";" and "#" that start a
// comment elsewhere, quotes, a backslash, letters beyond ASCII) are written as they are sent and
// read back by the service as the same files.
TEST_F(SettingsService, KeywordFilesAreReadUnderTheNamesTheWindowSent) {
    const std::string folder = scratch_.path() + "/exports";
    const std::string names[] = {folder + "/a;b #1.csv", folder + "/\"quoted\" \\ @@x.csv",
                                 folder + "/caf\u00e9 \u20ac.csv"};
    std::string list;
    for (const std::string& name : names) {
        WriteFile(name, "Keyword,Avg. monthly searches\nlearn guitar,1000\n");
        list += (list.empty() ? "" : ", ") + name;
    }
    start();
    const std::string body = "{\"settings\": {\"files\": " + JsonField("keywords", list) +
                             ", \"sources\": {\"demand\": \"files\"}}}";
    const std::string answer = request("PUT", "/corvendi/settings", body);
    ASSERT_TRUE(HasStatus(answer, 200)) << answer;
    EXPECT_EQ(ReadFile(configPath()),
              "[files]\nkeywords = " + list + "\n\n[sources]\ndemand = files\n");

    const QJsonObject settings =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(Body(request("GET", "/corvendi/settings"))))
            .object();
    EXPECT_EQ(
        settings["settings"].toObject()["files"].toObject()["keywords"].toString().toStdString(),
        list);
    const QJsonArray files =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(Body(ExchangeOn(socket(), "/corvendi/status"))))
            .object()["files"]
            .toArray();
    ASSERT_EQ(files.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject file = files.at(i).toObject();
        EXPECT_EQ(file["path"].toString().toStdString(), names[i]);
        EXPECT_TRUE(file["error"].toString().isEmpty()) << file["error"].toString().toStdString();
    }

    // A name with a comma would read back as two files: the service cannot open either half and
    // refuses, leaving the file as it was.
    WriteFile(folder + "/a,b.csv", "Keyword,Avg. monthly searches\nlearn guitar,1000\n");
    const std::string before = ReadFile(configPath());
    const std::string comma =
        request("PUT", "/corvendi/settings",
                "{\"settings\": {\"files\": " + JsonField("keywords", folder + "/a,b.csv") + "}}");
    EXPECT_TRUE(HasStatus(comma, 422)) << comma;
    EXPECT_EQ(ReadFile(configPath()), before);
}

// Secrets with the bytes an INI writer would quote, escape or cut reach the credentials file,
// and the service's own reading of it, unchanged; one that would break the file is refused
// without being quoted.
TEST_F(SettingsService, SecretsAreKeptExactlyAsSent) {
    start();
    const std::string secrets[] = {"pa,ss",    ";leading",  "a\\tb\\x41", "@@at",
                                   "ends\\",   "quo\"te\"", "x;y#z=w",    "k\u00e9y\u20ac",
                                   "in\tside", "[section]"};
    for (const std::string& secret : secrets) {
        const QJsonObject given{{"login", QString::fromStdString(secret + "2")},
                                {"password", QString::fromStdString(secret)}};
        const std::string stored =
            request("PUT", "/corvendi/credentials/dataforseo",
                    QJsonDocument(given).toJson(QJsonDocument::Compact).toStdString());
        ASSERT_TRUE(HasStatus(stored, 200)) << "secret #" << (&secret - secrets);
        market::Credentials read;
        std::string why;
        ASSERT_TRUE(market::ReadCredentialsFile(credentialsPath(), read, why)) << why;
        EXPECT_EQ(read.dataforseoPassword, secret);
        EXPECT_EQ(read.dataforseoLogin, secret + "2");
    }
    const std::string refused =
        request("PUT", "/corvendi/credentials/serpapi", JsonField("key", "two\nlines-secret"));
    EXPECT_TRUE(HasStatus(refused, 400)) << refused;
    EXPECT_EQ(refused.find("lines-secret"), std::string::npos) << refused;
}

} // namespace
