// The service against fake live providers on 127.0.0.1: the real corvendi-market, configured
// through market.conf and the environment, answering the program's requests.
#include "LiveMarketFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <dirent.h>
#include <functional>

using namespace livemarket;
using marketclient::Body;
using marketclient::ExchangeOn;
using Reply = FakeProviderServer::Reply;
using Clock = std::chrono::steady_clock;

namespace {

// The key handed to the service through the environment; the credential tests search the status,
// the log, --check output and the cache files for this exact text and expect to find it nowhere.
constexpr const char* kSecretKey = "sk-test-9f8e7d6c5b4a39281706";

// Status returns the JSON text of the status reply; if that text does not parse, Qt yields an
// empty object, so the later lookups read as missing values and the checks fail instead of
// crashing.
QJsonObject StatusObject(const std::string& socket) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(Status(socket))).object();
}

// Each term's figure at the fake SerpApi; one is past what 32 bits hold.
std::map<std::string, long long> SupplyFigures() {
    // Each keyword term gets a different figure, 7 times the one before, starting from 1234: the
    // first term gets 8638, the second 60466, and so on. A test can therefore tell which term a
    // count belongs to.
    std::map<std::string, long long> figures;
    long long figure = 1234;
    for (const auto& [term, searches] : KeywordRows())
        figures[term] = figure *= 7;
    // 3,000,000,000 is above 2,147,483,647, the largest signed 32-bit value, so a count stored or
    // printed in 32 bits would show up as a mismatch. The assignment replaces the figure the loop
    // gave this term.
    figures["learn guitar"] = 3'000'000'000LL;
    return figures;
}

// Names are returned in the order readdir gives them, not sorted. A folder that cannot be opened
// yields an empty list.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    // Any entry whose name starts with a dot is skipped, which drops "." and ".." as well as
    // hidden files.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

TEST(LiveMarket, CountsComeFromTheSupplyProviderAndARepeatedRunAsksNothing) {
    const auto figures = SupplyFigures();
    // The handler captures figures by reference; figures is declared first, so it outlives the
    // server that reads it.
    FakeProviderServer serpapi([&](const auto& request) { return SerpApiCount(figures, request); });
    LiveHome home;
    home.configure("serpapi", "[serpapi]\nbase_url = " + serpapi.baseUrl() + "\n");
    home.environment = {{"CORVENDI_SERPAPI_KEY", kSecretKey}};
    ASSERT_TRUE(home.start()->listening()) << home.process().output();

    // ResearchRun maps each term to an optional count; comparing it with the plain figure passes
    // only when a count is present and equal.
    const auto counts = ResearchRun(home.socket());
    for (const auto& [term, count] : counts)
        EXPECT_EQ(count, figures.at(term)) << term;
    // Every term once, the seed never: the search requests found their lookups done or waiting.
    EXPECT_EQ(serpapi.requestCount(), KeywordRows().size());

    // A second run must give the same counts with no new requests, so every answer came from the
    // cache.
    EXPECT_EQ(ResearchRun(home.socket()), counts);
    EXPECT_EQ(serpapi.requestCount(), KeywordRows().size());

    const QJsonObject status = StatusObject(home.socket());
    EXPECT_FALSE(status["synthetic"].toBool());
    EXPECT_EQ(status["supply"].toArray().at(0).toObject()["label"].toString(), "SerpApi");
    const QJsonObject provider = status["providers"].toArray().at(0).toObject();
    // Ten paid calls came to $0.15, which is $0.015 per search.
    EXPECT_EQ(provider["calls_today"].toInt(), 10);
    EXPECT_NEAR(provider["spent_today_usd"].toDouble(), 0.15, 1e-9);
    EXPECT_NEAR(status["spending"].toObject()["today_usd"].toDouble(), 0.15, 1e-9);

    // The cache outlives the process.
    home.stop();
    // The same home is started again, so the new process opens the cache file the first one wrote.
    // The request count staying put shows the lookups were served from that file.
    ASSERT_TRUE(home.start()->listening());
    EXPECT_EQ(ResearchRun(home.socket()), counts);
    EXPECT_EQ(serpapi.requestCount(), KeywordRows().size());
    const QJsonObject after = StatusObject(home.socket());
    EXPECT_GE(after["providers"].toArray().at(0).toObject()["cache_hits_today"].toInt(), 10);

    // Cleared, it asks again.
    EXPECT_EQ(Body(Request(home.socket(), "POST", "/corvendi/clear-cache")), "{\"ok\":true}\n");
    EXPECT_EQ(ResearchRun(home.socket()), counts);
    EXPECT_EQ(serpapi.requestCount(), 2 * KeywordRows().size());
}

// A fake DataForSEO: Labs suggestions for any seed, and the SERP count of each task's phrase.
Reply DataForSeo(const FakeProviderServer::Request& request,
                 const std::map<std::string, long long>& pages) {
    // Each SERP request body is a JSON array of tasks, and the answer lists one result per task,
    // in the same order.
    const QJsonArray tasks =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).array();
    // The suggestions endpoint returns the same three items for any seed. One is written with
    // capitals and one has a null volume, so the page must lower-case the first and show "?" for
    // the second.
    if (request.path() == "/v3/dataforseo_labs/google/keyword_suggestions/live")
        return Reply::json(
            R"({"status_code":20000,"status_message":"Ok.","tasks":[{"status_code":20000,)"
            R"("cost":0.0101,"result":[{"items":[)"
            R"({"keyword":"Learn Guitar Online","keyword_info":{"search_volume":2400}},)"
            R"({"keyword":"learn chess openings","keyword_info":{"search_volume":null}},)"
            R"({"keyword":"learn guitar chords","keyword_info":{"search_volume":5400}}]}]}]})");
    // Each task is charged a cost of 0.002, and a phrase missing from pages gets a null count
    // instead of a number.
    std::string answer = R"({"status_code":20000,"status_message":"Ok.","tasks":[)";
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        std::string phrase = tasks.at(i).toObject()["keyword"].toString().toStdString();
        // The first and last characters are dropped, so the map is searched with the phrase as it
        // stands without its enclosing marks.
        phrase = phrase.substr(1, phrase.size() - 2);
        const auto it = pages.find(phrase);
        answer += std::string(i > 0 ? "," : "") +
                  R"({"status_code":20000,"cost":0.002,"result":[{"se_results_count":)" +
                  (it == pages.end() ? std::string("null") : std::to_string(it->second)) + "}]}";
    }
    return Reply::json(answer + "]}");
}

// 4,100,000,000 is beyond the signed 32-bit range, so this checks both the stored count and the
// grouped figure shown on the page.
TEST(LiveMarket, DemandAndSupplyFromDataForSeo) {
    const std::map<std::string, long long> pages = {{"learn guitar online", 123'000'000},
                                                    {"learn guitar chords", 4'100'000'000LL},
                                                    {"learn chess openings", 77}};
    FakeProviderServer dataforseo([&](const auto& request) { return DataForSeo(request, pages); });
    LiveHome home;
    // The config is written by hand because both demand and supply are set to the same provider
    // here.
    WriteFile(home.config(), "[sources]\ndemand = dataforseo\nsupply = dataforseo\n[dataforseo]\n"
                             "base_url = " +
                                 dataforseo.baseUrl() + "\n");
    home.environment = {{"CORVENDI_DATAFORSEO_LOGIN", "login@example.com"},
                        {"CORVENDI_DATAFORSEO_PASSWORD", kSecretKey}};
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const std::string socket = home.socket();
    // On the suggestions page each row has a searches cell followed by a cell holding a link. The
    // three searches below find rows by that pair so their order can be compared.
    const std::string page = Body(ExchangeOn(socket, kSuggestionTarget));
    // Most searched first, "no data" last and shown as "?", never as 0.
    const std::size_t chords = page.find("<td>&nbsp;5400</td><td>&nbsp;<a");
    const std::size_t online = page.find("<td>&nbsp;2400</td><td>&nbsp;<a");
    const std::size_t chess = page.find("<td>&nbsp;?</td><td>&nbsp;<a");
    ASSERT_NE(chords, std::string::npos) << page;
    EXPECT_LT(chords, online);
    EXPECT_LT(online, chess);
    EXPECT_NE(page.find(">learn guitar online</a>"), std::string::npos) << page;
    for (const auto& [term, count] : pages)
        EXPECT_EQ(PageCount(Body(ExchangeOn(socket, SearchTarget(term)))), count) << term;
    // The figure must be printed with thousands separators, not as raw digits.
    EXPECT_NE(Body(ExchangeOn(socket, SearchTarget("learn guitar chords"))).find("4,100,000,000"),
              std::string::npos);
    // There must be at least one suggestions call and at least one SERP call; the exact number
    // depends on how the service batches its tasks.
    const std::size_t calls = dataforseo.requestCount();
    EXPECT_GE(calls, 2u);
    // rfind with position 0 matches only at the start, so this checks that the header begins with
    // "Basic ".
    EXPECT_EQ(dataforseo.requests().at(0).header("Authorization").rfind("Basic ", 0), 0u);

    // Asking for the same page and terms again must reach the provider no more times.
    ExchangeOn(socket, kSuggestionTarget);
    for (const auto& [term, count] : pages)
        ExchangeOn(socket, SearchTarget(term));
    EXPECT_EQ(dataforseo.requestCount(), calls);
    const QJsonObject status = StatusObject(socket);
    // One suggestions call at 0.0101 plus one SERP task at 0.002 for each of the three terms gives
    // 0.0161. This shows the ledger records the costs the provider reports.
    EXPECT_NEAR(status["spending"].toObject()["today_usd"].toDouble(), 0.0101 + 3 * 0.002, 1e-9);
    EXPECT_EQ(status["demand"].toArray().at(0).toObject()["label"].toString(), "DataForSEO");
}

TEST(LiveMarket, ATermWithoutAFigureFallsToTheNextSource) {
    auto figures = SupplyFigures();
    // With its figure removed, this term gets no count from SerpApi and must fall through to the
    // next source.
    figures.erase("learn chess");
    FakeProviderServer serpapi([&](const auto& request) { return SerpApiCount(figures, request); });
    // The fallback answers with the length of the phrase it was asked. "learn chess" has 11
    // characters, so a count of 11 proves the figure came from here.
    FakeProviderServer wikipedia([](const auto& request) {
        return Reply::json(R"({"batchcomplete":"","query":{"searchinfo":{"totalhits":)" +
                           std::to_string(AskedPhrase(request).size()) + R"(},"search":[]}})");
    });
    LiveHome home;
    home.configure("serpapi, wikipedia", "[serpapi]\nbase_url = " + serpapi.baseUrl() +
                                             "\n[wikipedia]\nbase_url = " + wikipedia.baseUrl() +
                                             "\n");
    home.environment = {{"CORVENDI_SERPAPI_KEY", kSecretKey}};
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const auto counts = ResearchRun(home.socket());
    EXPECT_EQ(counts.at("learn chess"), static_cast<long long>(std::string("learn chess").size()));
    EXPECT_EQ(counts.at("learn golf"), figures.at("learn golf"));
    // Only the one term SerpApi could not count may reach the fallback.
    EXPECT_EQ(wikipedia.requestCount(), 1u);
    // The fallback request must identify the service in its User-Agent header.
    EXPECT_NE(wikipedia.requests().at(0).header("User-Agent").find("corvendi-market"),
              std::string::npos);
}

// One kind of provider failure: a name for the trace, the reply the fake gives, and the text the
// status must contain.
struct FailureCase {
    const char* name;
    std::function<Reply()> reply;
    const char* failing; // the reason the status gives for the run
};

TEST(LiveMarket, AFailingProviderLeavesTermsWithoutACountAndSaysWhy) {
    // The four failures are a 401, a 402, a reply cut off in the middle of its JSON, and a reply
    // that never comes.
    const FailureCase cases[] = {
        {"bad key", [] { return Reply::json(R"({"error":"Invalid API key."})", 401); },
         "bad credentials"},
        {"payment", [] { return Reply::json(R"({"error":"Payment required"})", 402); },
         "payment required"},
        {"malformed", [] { return Reply::json("{\"search_information\": [1, 2"); }, "malformed"},
        {"never answers", [] { return Reply::stalled(); }, "timed out"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProviderServer serpapi([&](const auto&) { return c.reply(); });
        LiveHome home;
        // The two-second lookup timeout lets the stalled case end. The 15-second bound below then
        // shows that lookups waiting on the stall do not each wait out their own timeout in turn.
        home.configure("serpapi", "[serpapi]\nbase_url = " + serpapi.baseUrl() +
                                      "\n[service]\nlookup_timeout_seconds = 2\n");
        home.environment = {{"CORVENDI_SERPAPI_KEY", kSecretKey}};
        ASSERT_TRUE(home.start()->listening()) << home.process().output();
        const auto began = Clock::now();
        for (const auto& [term, count] : ResearchRun(home.socket()))
            EXPECT_FALSE(count.has_value()) << term;
        EXPECT_LT(Clock::now() - began, std::chrono::seconds(15));
        const QJsonObject status = StatusObject(home.socket());
        // Each run must record exactly one failing provider, with a reason that contains the
        // expected text.
        const QJsonArray failing = status["last_run"].toObject()["failing"].toArray();
        ASSERT_EQ(failing.size(), 1);
        EXPECT_EQ(failing.at(0).toObject()["id"].toString(), "serpapi");
        EXPECT_NE(failing.at(0).toObject()["reason"].toString().toStdString().find(c.failing),
                  std::string::npos)
            << failing.at(0).toObject()["reason"].toString().toStdString();
        EXPECT_FALSE(
            status["providers"].toArray().at(0).toObject()["last_error"].toString().isEmpty());
        // All ten terms end up without a count, since the only supply source failed.
        EXPECT_EQ(status["last_run"].toObject()["terms_without_count"].toInt(), 10);
        // One line in the log, not one per term.
        const std::string log = home.process().output("failed:", 2000);
        EXPECT_NE(log.find("serpapi failed:"), std::string::npos) << log;
        // The first and last positions match only when the failure line appears once, so a failure
        // is logged once per run and not once per term.
        EXPECT_EQ(log.find("serpapi failed:"), log.rfind("serpapi failed:")) << log;
    }
}

TEST(LiveMarket, SpendingCapsStopPaidCalls) {
    const auto figures = SupplyFigures();
    FakeProviderServer serpapi([&](const auto& request) { return SerpApiCount(figures, request); });
    LiveHome home;
    // $0.015 a search: three fit under $0.05.
    home.configure("serpapi",
                   "[serpapi]\nbase_url = " + serpapi.baseUrl() +
                       "\nprice_per_search_usd = 0.015\n[spending]\nrun_cap_usd = 0.05\n");
    home.environment = {{"CORVENDI_SERPAPI_KEY", kSecretKey}};
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const auto counts = ResearchRun(home.socket());
    EXPECT_EQ(serpapi.requestCount(), 3u);
    int withCount = 0;
    for (const auto& [term, count] : counts)
        withCount += count.has_value();
    EXPECT_EQ(withCount, 3);
    QJsonObject run = StatusObject(home.socket())["last_run"].toObject();
    EXPECT_EQ(run["cap_reached"].toString(), "run");
    // Seven terms are left without a count: the ten terms less the three paid for.
    EXPECT_EQ(run["terms_without_count"].toInt(), 7);

    // A day cap already spent stops the next service too.
    home.stop();
    // Today's $0.045 is already above the new $0.04 day cap, so the restarted service refuses its
    // first paid call. The request count stays at 3 and the run reports the day cap.
    home.configure("serpapi", "[serpapi]\nbase_url = " + serpapi.baseUrl() +
                                  "\n[spending]\nday_cap_usd = 0.04\n");
    ASSERT_TRUE(home.start()->listening());
    ExchangeOn(home.socket(), kSuggestionTarget);
    ExchangeOn(home.socket(), SearchTarget("learn golf"));
    EXPECT_EQ(serpapi.requestCount(), 3u);
    run = StatusObject(home.socket())["last_run"].toObject();
    EXPECT_EQ(run["cap_reached"].toString(), "day");
}

TEST(LiveMarket, CredentialsAppearInNoOutput) {
    // The fake echoes the key back in its error, as a careless provider might.
    FakeProviderServer serpapi([](const auto& request) {
        // The key arrives as the api_key query value of the request, and the fake puts it back
        // into its error message.
        return Reply::json(
            R"({"error":"Invalid API key )" + QueryValue(request.target, "api_key") + R"("})", 401);
    });
    LiveHome home;
    home.configure("serpapi", "[serpapi]\nbase_url = " + serpapi.baseUrl() + "\n");
    home.environment = {{"CORVENDI_SERPAPI_KEY", kSecretKey}};
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    ResearchRun(home.socket());
    // The status must still give the reason for the failure while leaving out the key the provider
    // echoed back.
    const std::string status = Status(home.socket());
    EXPECT_NE(status.find("bad credentials"), std::string::npos) << status;
    EXPECT_EQ(status.find(kSecretKey), std::string::npos) << status;
    // --check must exit with 1, and its line must begin with the provider and reason, without the
    // key.
    const auto [check, code] = home.run({"--config", home.config(), "--check"});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(check.rfind("serpapi: bad credentials (", 0), 0u) << check;
    EXPECT_EQ(check.find(kSecretKey), std::string::npos) << check;
    // Stopping first means the whole log has been written and the cache has been flushed before
    // the files are searched.
    home.stop(); // its whole log, and the cache written through
    // The key went to the provider, and nowhere else.
    EXPECT_NE(serpapi.requests().at(0).target.find(kSecretKey), std::string::npos);
    // Every file in the cache folder whose name does not begin with a dot is searched for the key.
    for (const std::string& name : FilesIn(home.cacheFolder()))
        EXPECT_EQ(ReadFile(home.cacheFolder() + "/" + name).find(kSecretKey), std::string::npos)
            << name;
}

// A provider that quotes the URL it was asked, or the key in another spelling: the status, the
// log and --check hold none of the key's spellings.
TEST(LiveMarket, CredentialsInAnySpellingAppearInNoOutput) {
    // The characters +, /, = and & all change when percent-encoded or JSON-escaped. The list holds
    // the raw key, the key with upper-case hex escapes and with lower-case ones, and the key with
    // JSON escapes.
    const std::string key = "serpkey+/=&4471x";
    const std::vector<std::string> spellings = {key, "serpkey%2B%2F%3D%264471x",
                                                "serpkey%2b%2f%3d%264471x",
                                                "serpkey\\u002b\\/\\u003d\\u00264471x"};
    struct Echo {
        const char* name;
        std::function<std::string(const FakeProviderServer::Request&)> text;
    };
    const std::vector<Echo> echoes = {
        {"the URL as sent", [](const auto& request) { return request.target; }},
        {"the URL in lower-case hex",
         [](const auto& request) {
             std::string target = request.target;
             // After each '%' the next two characters are lower-cased; the size check stops the
             // loop at the end of the target.
             for (std::size_t at = target.find('%'); at != std::string::npos;
                  at = target.find('%', at + 1))
                 for (std::size_t i = at + 1; i < at + 3 && i < target.size(); ++i)
                     target[i] =
                         static_cast<char>(std::tolower(static_cast<unsigned char>(target[i])));
             return target;
         }},
        {"the key JSON-escaped", [&](const auto&) { return spellings[3]; }},
    };
    for (const Echo& echo : echoes) {
        SCOPED_TRACE(echo.name);
        FakeProviderServer serpapi([&](const auto& request) {
            // Escaped once more for the JSON text, so the message reads as Echo gives it.
            std::string text;
            for (const char c : "Invalid API key for " + echo.text(request))
                text += c == '\\' ? std::string("\\\\") : std::string(1, c);
            return Reply::json(R"({"error":")" + text + R"("})", 401);
        });
        LiveHome home;
        home.configure("serpapi", "[serpapi]\nbase_url = " + serpapi.baseUrl() + "\n");
        home.environment = {{"CORVENDI_SERPAPI_KEY", key}};
        ASSERT_TRUE(home.start()->listening()) << home.process().output();
        ResearchRun(home.socket());
        const std::string status = StatusObject(home.socket())["providers"]
                                       .toArray()
                                       .at(0)
                                       .toObject()["last_error"]
                                       .toString()
                                       .toStdString();
        EXPECT_NE(status.find("Invalid API key for"), std::string::npos) << status;
        const auto [check, code] = home.run({"--config", home.config(), "--check"});
        EXPECT_EQ(code, 1);
        // Waiting for the failure line first ensures the run's failure has been logged before the
        // full log is collected.
        home.process().output("serpapi failed:", 5000);
        // This marker is never printed, so the call waits out its bound and returns all the
        // output.
        const std::string log = home.process().output("\x01not printed\x01", 500); // all of it
        EXPECT_NE(log.find("Invalid API key for"), std::string::npos) << log;
        // None of the four spellings may appear in the provider's last error, the --check output
        // or the log.
        for (const std::string& spelling : spellings) {
            EXPECT_EQ(status.find(spelling), std::string::npos) << status;
            EXPECT_EQ(check.find(spelling), std::string::npos) << check;
            EXPECT_EQ(log.find(spelling), std::string::npos) << log;
        }
    }
}

// --check=google-ads calls the version [google_ads] api_version names, v26 without one, and
// says what to change when Google no longer serves it.
TEST(LiveMarket, CheckNamesAGoogleAdsVersionNoLongerServed) {
    // The fake answers the token endpoint and the v26 account listing. Any other path gets an HTML
    // 404 page that names the path, so an older version's URL is refused.
    FakeProviderServer google([](const FakeProviderServer::Request& request) {
        if (request.path() == "/token")
            return Reply::json(R"({"access_token":"ya29.a0-check","expires_in":3599})");
        if (request.path() == "/v26/customers:listAccessibleCustomers")
            return Reply::json(R"({"resourceNames":["customers/1234567890"]})");
        Reply notFound;
        notFound.status = 404;
        notFound.body = "<!DOCTYPE html><title>Error 404 (Not Found)!!1</title><p>The requested "
                        "URL <code>" +
                        request.path() + "</code> was not found on this server.";
        return notFound;
    });
    struct Case {
        const char* versionLine;
        const char* expected;
        int code;
    };
    // Version v22 must be refused with advice on what to change and exit code 1. Leaving the
    // version out and naming v26 must both succeed.
    const Case cases[] = {
        {"api_version = v22\n",
         "google-ads: refused (Google Ads API version v22 is no longer served: set [google_ads] "
         "api_version to a current one)\n",
         1},
        {"", "google-ads: ok, cost $0.000\n", 0},
        {"api_version = v26\n", "google-ads: ok, cost $0.000\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionLine);
        LiveHome home;
        // Supply is set to wikipedia, so google-ads is reached only because --check names it.
        home.configure("wikipedia", "[google_ads]\nbase_url = " + google.baseUrl() +
                                        "\ntoken_url = " + google.baseUrl() +
                                        "/token\ncustomer_id = 123-456-7890\nclient_id = "
                                        "client-1.apps.googleusercontent.com\n" +
                                        c.versionLine);
        home.environment = {{"CORVENDI_GOOGLE_ADS_REFRESH_TOKEN", "1//refresh-check"}};
        const auto [check, code] = home.run({"--config", home.config(), "--check=google-ads"});
        EXPECT_EQ(check, c.expected);
        EXPECT_EQ(code, c.code);
    }
}

TEST(LiveMarket, ACredentialsFileOthersMayReadIsRefused) {
    const auto figures = SupplyFigures();
    FakeProviderServer serpapi([&](const auto& request) { return SerpApiCount(figures, request); });
    LiveHome home;
    home.configure("serpapi", "[serpapi]\nbase_url = " + serpapi.baseUrl() + "\n");
    // The credentials file is written with mode 0644, so the group and others can read it. The key
    // is given only there, not through the environment.
    WriteFile(home.credentials(), std::string("[serpapi]\nkey = ") + kSecretKey + "\n", 0644);
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    // The refusal message must tell the user to run chmod 600.
    const std::string log = home.process().output("chmod 600", 5000);
    EXPECT_NE(log.find("refused, since group or others may read it"), std::string::npos) << log;
    for (const auto& [term, count] : ResearchRun(home.socket()))
        EXPECT_FALSE(count.has_value()) << term;
    // With the file refused there is no key, so no request reaches the provider.
    EXPECT_EQ(serpapi.requestCount(), 0u);
    home.stop();

    // Made private, it is read.
    ::chmod(home.credentials().c_str(), 0600);
    ASSERT_TRUE(home.start()->listening());
    EXPECT_EQ(ResearchRun(home.socket()).at("learn golf"), figures.at("learn golf"));
}

TEST(LiveMarket, ADamagedCacheIsSetAsideAndBegunAnew) {
    const auto figures = SupplyFigures();
    FakeProviderServer serpapi([&](const auto& request) { return SerpApiCount(figures, request); });
    LiveHome home;
    home.configure("serpapi", "[serpapi]\nbase_url = " + serpapi.baseUrl() + "\n");
    home.environment = {{"CORVENDI_SERPAPI_KEY", kSecretKey}};
    ::mkdir((home.root() + "/cache").c_str(), 0700);
    ::mkdir(home.cacheFolder().c_str(), 0700);
    // The 8192 bytes are all the same character and are not a SQLite database, so opening the file
    // fails.
    WriteFile(home.cacheFile(), std::string(8192, '\x5a'));
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    // The service must report the damage and create a new cache rather than fail to start.
    const std::string log = home.process().output("created a new cache", 5000);
    EXPECT_NE(log.find("was damaged"), std::string::npos) << log;
    EXPECT_EQ(ResearchRun(home.socket()).at("learn golf"), figures.at("learn golf"));
    bool setAside = false;
    // The damaged file must be renamed with the damaged- prefix, with its bytes left unchanged,
    // not deleted.
    for (const std::string& name : FilesIn(home.cacheFolder()))
        setAside |= name.rfind("market-cache.sqlite.damaged-", 0) == 0 &&
                    ReadFile(home.cacheFolder() + "/" + name) == std::string(8192, '\x5a');
    EXPECT_TRUE(setAside);
}

TEST(LiveMarket, CheckStatusAndReload) {
    const auto figures = SupplyFigures();
    FakeProviderServer serpapi([&](const auto& request) { return SerpApiCount(figures, request); });
    FakeProviderServer wikipedia([](const auto&) {
        return Reply::json(R"({"query":{"searchinfo":{"totalhits":5},"search":[]}})");
    });
    LiveHome home;
    home.configure("serpapi", "[serpapi]\nbase_url = " + serpapi.baseUrl() +
                                  "\n[wikipedia]\nbase_url = " + wikipedia.baseUrl() + "\n");
    home.environment = {{"CORVENDI_SERPAPI_KEY", kSecretKey}};
    // --check is run before any service starts, so it runs on its own. Without a name it checks
    // the configured supply source; with a name it checks that source.
    auto [check, code] = home.run({"--config", home.config(), "--check"});
    EXPECT_EQ(check, "serpapi: ok, cost $0.000\n");
    EXPECT_EQ(code, 0);
    std::tie(check, code) = home.run({"--config", home.config(), "--check=wikipedia"});
    EXPECT_EQ(check, "wikipedia: ok, cost $0.000\n");
    EXPECT_EQ(code, 0);

    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const std::string socket = home.socket();
    ResearchRun(socket);
    // Asked on the socket in the user's runtime folder, or on the one named.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--status"},
          std::vector<std::string>{"--status", "--socket", socket}}) {
        // --status finds the service either on the default socket in the user's runtime folder or
        // on the socket given with --socket.
        std::tie(check, code) = home.run(options);
        EXPECT_EQ(code, 0) << check;
        EXPECT_NE(check.find("Supply from: SerpApi"), std::string::npos) << check;
        EXPECT_NE(check.find("SerpApi: 10 calls"), std::string::npos) << check;
    }
    const std::string elsewhere = home.root() + "/elsewhere.sock";
    // A socket that nothing listens on must give exit code 1 and name the path it tried.
    std::tie(check, code) = home.run({"--status", "--socket", elsewhere});
    EXPECT_EQ(code, 1);
    EXPECT_NE(check.find("no service answers on " + elsewhere), std::string::npos) << check;

    // A refused configuration leaves the one in force.
    WriteFile(home.config(), "[sources]\nsupply = nosuchprovider\n");
    // The unknown provider makes the reload fail with 422 and ok false, while the configuration
    // already in force stays.
    const std::string refused = Request(socket, "POST", "/corvendi/reload");
    EXPECT_NE(refused.find("422"), std::string::npos);
    EXPECT_NE(Body(refused).find("\"ok\":false"), std::string::npos) << refused;
    EXPECT_EQ(StatusObject(socket)["supply"].toArray().at(0).toObject()["id"].toString(),
              "serpapi");
    // A valid configuration reloads, and the supply label and the counts switch to the new source
    // at once.
    home.configure("wikipedia", "[wikipedia]\nbase_url = " + wikipedia.baseUrl() + "\n");
    EXPECT_EQ(Body(Request(socket, "POST", "/corvendi/reload")), "{\"ok\":true}\n");
    EXPECT_EQ(StatusObject(socket)["supply"].toArray().at(0).toObject()["label"].toString(),
              "Wikipedia articles");
    // The fallback's fixed totalhits of 5 shows that this count came from the reloaded source.
    EXPECT_EQ(PageCount(Body(ExchangeOn(socket, SearchTarget("learn golf")))), 5);

    home.stop();
    // Once the service has stopped, --status reports the system error for the missing socket and
    // suggests --socket.
    std::tie(check, code) = home.run({"--status"});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(check, "corvendi-market: no service answers on " + socket +
                         " (No such file or directory); name another socket with --socket "
                         "PATH\n");
}

} // namespace
