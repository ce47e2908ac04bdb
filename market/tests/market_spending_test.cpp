// The spending caps against a fake SerpApi on 127.0.0.1, whatever happens around the calls: a
// reload while they are in flight, two services of one user, a kill -9, an idle exit, a cache
// set aside, a ledger that cannot be written. $0.015 a search: a $0.15 cap fits ten.
#include "LiveMarketFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <thread>

using namespace livemarket;
using marketclient::Body;
using marketclient::ExchangeOn;
using Reply = FakeProviderServer::Reply;

namespace {

constexpr const char* kKey = "sk-spending-test-5e4d3c2b1a";
// The price each search is configured with in ConfigureSerpApi, so the default $0.15 day cap
// covers exactly 10 searches: 10 × 0.015 = 0.15.
constexpr double kSearch = 0.015;

// Parses the status body; a body that is not a JSON object gives an empty object, and every lookup
// on it then reads as 0 or empty.
QJsonObject StatusObject(const std::string& socket) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(Status(socket))).object();
}

// A missing spending object or field reads as 0.0, so a failed status reads as nothing spent
// rather than failing here.
double SpentToday(const std::string& socket) {
    return StatusObject(socket)["spending"].toObject()["today_usd"].toDouble();
}

// A SerpApi that counts 1000 pages for any phrase, after Delay.
FakeProviderServer::Handler SlowSerpApi(std::chrono::milliseconds delay) {
    // Every request gets the same count whatever its phrase; the delay keeps each call in flight
    // long enough for a test to act in the meantime.
    return [delay](const FakeProviderServer::Request&) {
        Reply reply = Reply::json(R"({"search_information":{"total_results":1000}})");
        reply.delay = delay;
        return reply;
    };
}

// Prefix 1 .. Prefix N.
std::vector<std::string> Terms(const std::string& prefix, int n) {
    // Terms("first", 3) gives "first 1", "first 2", "first 3"; numbering starts at 1, and n ≤ 0
    // gives none.
    std::vector<std::string> terms;
    for (int i = 1; i <= n; ++i)
        terms.push_back(prefix + " " + std::to_string(i));
    return terms;
}

// The program's search requests for Terms, all at once, each on a connection of its own.
std::thread SearchAll(const std::string& socket, std::vector<std::string> terms) {
    // Returns at once; joining the returned thread waits for all N exchanges. The inner lambdas
    // take socket by reference to the outer lambda's copy, which lives until they are joined.
    return std::thread([socket, terms] {
        std::vector<std::thread> each;
        for (const std::string& term : terms)
            each.emplace_back([&socket, term] { ExchangeOn(socket, SearchTarget(term)); });
        for (std::thread& t : each)
            t.join();
    });
}

// Polls done every 20 ms and gives up only once the deadline has passed, so a condition already
// true returns at once; 10'000 ms allows about 500 polls.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10'000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A home whose Supply comes from SerpApi at Server, with Extra appended to market.conf.
void ConfigureSerpApi(LiveHome& home, const FakeProviderServer& server,
                      const std::string& extra = "[spending]\nday_cap_usd = 0.15\n") {
    // The default extra sets a day cap of $0.15, ten searches at this price; passing "" leaves the
    // spending section out.
    home.configure("serpapi", "[serpapi]\nbase_url = " + server.baseUrl() +
                                  "\nprice_per_search_usd = 0.015\n" + extra);
    // Assigned, not appended: any environment set earlier on the home is replaced.
    home.environment = {{"CORVENDI_SERPAPI_KEY", kKey}};
}

TEST(Spending, AReloadKeepsTheReservationsOfCallsInFlight) {
    FakeProviderServer serpapi(SlowSerpApi(std::chrono::milliseconds(1500)));
    LiveHome home;
    ConfigureSerpApi(home, serpapi);
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const std::string socket = home.socket();

    std::thread first = SearchAll(socket, Terms("first", 10));
    // All ten calls must have reached the fake, and so hold their reservations, before the reload
    // comes.
    ASSERT_TRUE(WaitFor([&] { return serpapi.requestCount() == 10; }));
    EXPECT_EQ(Body(Request(socket, "POST", "/corvendi/reload")), "{\"ok\":true}\n");
    // Asked after the reload while the first ten are still held: the reservations must survive it,
    // so these find the cap full.
    std::thread second = SearchAll(socket, Terms("second", 10));
    first.join();
    second.join();

    // Exactly ten means none of the second batch reached the provider.
    EXPECT_EQ(serpapi.requestCount(), 10u);
    EXPECT_NEAR(SpentToday(socket), 10 * kSearch, 1e-9);
    // The reload kept the configured cap as it was.
    EXPECT_EQ(StatusObject(socket)["spending"].toObject()["day_cap_usd"].toDouble(), 0.15);
}

TEST(Spending, TwoServicesOfOneUserHoldTheCapsTogether) {
    FakeProviderServer serpapi(SlowSerpApi(std::chrono::milliseconds(300)));
    LiveHome home;
    ConfigureSerpApi(home, serpapi);
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const std::string byHand = home.root() + "/by-hand.sock";
    // A second service in the same home on its own socket, so both read the same configuration and
    // spending.
    const auto other = home.startOn(byHand);
    ASSERT_TRUE(other->listening()) << other->output();

    std::thread one = SearchAll(home.socket(), Terms("one", 12));
    // 24 searches in all across the two services, which must share one cap of ten.
    std::thread two = SearchAll(byHand, Terms("two", 12));
    one.join();
    two.join();

    EXPECT_EQ(serpapi.requestCount(), 10u);
    EXPECT_NEAR(SpentToday(home.socket()), 10 * kSearch, 1e-9);
    // Each service reports the spending of both, not only its own.
    EXPECT_NEAR(SpentToday(byHand), 10 * kSearch, 1e-9);
}

struct Ending {
    const char* name;
    int signal;
};

TEST(Spending, CallsInFlightWhenTheServiceEndsCountAtTheirEstimate) {
    // A kill -9 gives the service no chance to clean up; SIGTERM lets it stop in order. Either way
    // the reserved cost must remain.
    for (const Ending ending : {Ending{"kill -9", SIGKILL}, Ending{"stopped", SIGTERM}}) {
        SCOPED_TRACE(ending.name);
        // The stalled replies keep all ten calls unanswered, so they are in flight when the signal
        // comes.
        FakeProviderServer serpapi([](const auto&) { return Reply::stalled(); });
        LiveHome home;
        ConfigureSerpApi(home, serpapi);
        ASSERT_TRUE(home.start()->listening()) << home.process().output();
        std::thread searches = SearchAll(home.socket(), Terms("cut off", 10));
        ASSERT_TRUE(WaitFor([&] { return serpapi.requestCount() == 10; }));
        ::kill(home.process().pid(), ending.signal);
        ASSERT_NE(home.process().waitForExit(10'000), -1);
        // Joined only after the service has ended, once the exchanges it cut off have returned.
        searches.join();

        // Restarted in the same home: the ten cut-off calls count at 0.015 each, 0.15 in all.
        ASSERT_TRUE(home.start()->listening()) << home.process().output();
        EXPECT_NEAR(SpentToday(home.socket()), 10 * kSearch, 1e-9);
        // The day cap holds them as spent: no further call.
        ExchangeOn(home.socket(), kSuggestionTarget);
        // Both a suggestion page and a search are asked, and neither may reach the provider.
        ExchangeOn(home.socket(), SearchTarget("learn golf"));
        EXPECT_EQ(serpapi.requestCount(), 10u);
        EXPECT_EQ(StatusObject(home.socket())["last_run"].toObject()["cap_reached"].toString(),
                  "day");
    }
}

TEST(Spending, IdleExitWaitsForTheLookupsOfASuggestionPage) {
    FakeProviderServer serpapi(SlowSerpApi(std::chrono::milliseconds(3000)));
    LiveHome home;
    ConfigureSerpApi(home, serpapi, "");
    // No cap here, so every lookup of the page can be paid for.
    ASSERT_TRUE(home.start({"--idle-exit", "1"})->listening()) << home.process().output();
    // The page comes at once; its terms' lookups go on after its connection closed.
    EXPECT_NE(Body(ExchangeOn(home.socket(), kSuggestionTarget)).find(">learn golf</a>"),
              std::string::npos);
    // The service may end only after the lookups the page started, each delayed 3 s, have
    // finished.
    const int status = home.process().waitForExit(20'000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << home.process().output();
    // One provider request per keyword row.
    EXPECT_EQ(serpapi.requestCount(), KeywordRows().size());

    // Every answer paid for was kept and every cost recorded.
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    // Answered from what the first run stored: every count is 1000 and no new request is made.
    for (const auto& [term, count] : ResearchRun(home.socket()))
        EXPECT_EQ(count, 1000) << term;
    EXPECT_EQ(serpapi.requestCount(), KeywordRows().size());
    // Each of those calls was recorded at 0.015, so the total is rows × 0.015.
    EXPECT_NEAR(SpentToday(home.socket()), KeywordRows().size() * kSearch, 1e-9);
}

// An earlier version's cache file with its ledger inside: Rows of cost paid today.
void WriteOldCache(const std::string& path, const std::vector<double>& rows) {
    // Builds one SQL string, the table and one INSERT per row, and runs it in a single exec; an
    // ASSERT failure returns from this function only.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE ledger(at INTEGER NOT NULL, day TEXT NOT NULL, provider TEXT "
                      "NOT NULL, cost_usd REAL NOT NULL);";
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // The local date as YYYY-MM-DD, so every row counts as spent today.
    localtime_r(&now, &parts);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &parts);
    for (double cost : rows)
        sql += "INSERT INTO ledger VALUES(" + std::to_string(now) + ", '" + day + "', 'serpapi', " +
               std::to_string(cost) + ");";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(Spending, TheLedgerIsCarriedOverOnceAndOutlivesTheCache) {
    FakeProviderServer serpapi(SlowSerpApi(std::chrono::milliseconds(0)));
    LiveHome home;
    ConfigureSerpApi(home, serpapi, "");
    std::filesystem::create_directories(home.cacheFolder());
    // 0.5 + 0.4 + 0.0102 = 0.9102, which the service must report after carrying the ledger over.
    WriteOldCache(home.cacheFile(), {0.5, 0.4, 0.0102});
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    EXPECT_NEAR(SpentToday(home.socket()), 0.9102, 1e-9);
    home.stop();

    // Damaged, the cache is set aside; the money stays spent, and is not carried over again.
    WriteFile(home.cacheFile(), std::string(8192, 'Z'));
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    EXPECT_NE(home.process().output("created a new cache", 5000).find("set aside"),
              std::string::npos);
    const QJsonObject spending = StatusObject(home.socket())["spending"].toObject();
    // Still 0.9102 and not 1.8204: the rows were carried over once and are not read from the cache
    // again.
    EXPECT_NEAR(spending["today_usd"].toDouble(), 0.9102, 1e-9);
    EXPECT_NEAR(spending["month_usd"].toDouble(), 0.9102, 1e-9);
    // The ledger lives in a file of its own, whose path the status reports.
    EXPECT_EQ(spending["ledger"].toString().toStdString(), home.ledgerFile());
    // A user or a cleaner deletes the cache folder: the same.
    home.stop();
    // Removing the whole cache folder leaves the ledger, and so today's spending, untouched.
    std::filesystem::remove_all(home.root() + "/cache");
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    EXPECT_NEAR(SpentToday(home.socket()), 0.9102, 1e-9);
}

struct LedgerFault {
    const char* name;
    // Damages the home before the service starts.
    std::function<void(const LiveHome&)> make;
    const char* reason; // words the reason holds
};

TEST(Spending, ALedgerThatCannotBeWrittenStopsPaidCallsAndFreeSourcesStillAnswer) {
    const LedgerFault faults[] = {
        {"not a database",
         [](const LiveHome& home) {
             std::filesystem::create_directories(home.ledgerFolder());
             WriteFile(home.ledgerFile(), std::string(8192, 'Z'));
         },
         "not a database"},
        {"a folder in its place",
         [](const LiveHome& home) { std::filesystem::create_directories(home.ledgerFile()); },
         "cannot open the file"},
        {"its folder cannot be made",
         [](const LiveHome& home) {
             // A regular file is put where the ledger's folder must be created, so that folder
             // cannot be made.
             std::filesystem::create_directories(home.root() + "/state");
             WriteFile(home.ledgerFolder(), "a file, not a folder");
         },
         "cannot create the folder"},
    };
    for (const LedgerFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Fresh fakes and a fresh home for each fault, so every request count starts at zero.
        FakeProviderServer serpapi(SlowSerpApi(std::chrono::milliseconds(0)));
        FakeProviderServer wikipedia([](const auto&) {
            // A search result of 7 with an empty list: every term's count comes from this
            // provider.
            return Reply::json(R"({"query":{"searchinfo":{"totalhits":7},"search":[]}})");
        });
        LiveHome home;
        // Both providers and no spending section; SerpApi must still be refused, because its cost
        // cannot be recorded.
        home.configure("serpapi, wikipedia",
                       "[serpapi]\nbase_url = " + serpapi.baseUrl() +
                           "\n[wikipedia]\nbase_url = " + wikipedia.baseUrl() + "\n");
        home.environment = {{"CORVENDI_SERPAPI_KEY", kKey}};
        fault.make(home);
        ASSERT_TRUE(home.start()->listening()) << home.process().output();

        for (const auto& [term, count] : ResearchRun(home.socket()))
            EXPECT_EQ(count, 7) << term;
        // Not one paid call is made without a ledger to record it in.
        EXPECT_EQ(serpapi.requestCount(), 0u);
        EXPECT_EQ(wikipedia.requestCount(), KeywordRows().size());

        const QJsonObject status = StatusObject(home.socket());
        const std::string problem =
            status["spending"].toObject()["ledger_problem"].toString().toStdString();
        EXPECT_EQ(problem.rfind("spending ledger not writable: ", 0), 0u) << problem;
        EXPECT_NE(problem.find(fault.reason), std::string::npos) << problem;
        const QJsonArray failing = status["last_run"].toObject()["failing"].toArray();
        // Only SerpApi fails; Wikipedia, which costs nothing, keeps answering.
        ASSERT_EQ(failing.size(), 1);
        EXPECT_EQ(failing.at(0).toObject()["id"].toString(), "serpapi");
        EXPECT_EQ(failing.at(0).toObject()["reason"].toString().toStdString().rfind(
                      "spending ledger not writable: ", 0),
                  0u);
        // Said at the start, and again when the call is refused.
        for (const char* line : {"corvendi-market: spending ledger not writable: ",
                                 "serpapi failed: spending ledger not writable: "}) {
            // Both lines must appear in the service's output: one at startup, one when a call is
            // refused.
            const std::string& log = home.process().output(line, 5000);
            EXPECT_NE(log.find(line), std::string::npos) << log;
        }
        // The --status command is run on its own and must show the same problem in readable form;
        // the exit code is not checked.
        const auto [readable, code] = home.run({"--status"});
        EXPECT_NE(readable.find("spending ledger not writable: "), std::string::npos) << readable;
    }
}

TEST(Spending, TheStatusCountsRequestsLookupsAndCacheHits) {
    // Each phrase fails twice with a server error before its count comes.
    std::mutex mutex;
    std::map<std::string, int> asked;
    FakeProviderServer serpapi([&](const FakeProviderServer::Request& request) {
        std::lock_guard lock(mutex);
        // Counts each phrase's calls: the first and second get a 500 error, and the third gets the
        // count.
        if (++asked[AskedPhrase(request)] <= 2)
            return Reply::json(R"({"error":"Internal error"})", 500);
        return Reply::json(R"({"search_information":{"total_results":1000}})");
    });
    LiveHome home;
    ConfigureSerpApi(home, serpapi, "");
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const std::size_t terms = KeywordRows().size();
    for (const auto& [term, count] : ResearchRun(home.socket()))
        EXPECT_EQ(count, 1000) << term;
    // Three requests per term: two failures and one success.
    ASSERT_EQ(serpapi.requestCount(), 3 * terms);

    QJsonObject provider = StatusObject(home.socket())["providers"].toArray().at(0).toObject();
    EXPECT_EQ(provider["calls_today"].toInt(), static_cast<int>(3 * terms));
    // Lookups count terms, not calls: with ten terms there are 30 calls but 10 lookups.
    EXPECT_EQ(provider["lookups_today"].toInt(), static_cast<int>(terms));
    EXPECT_EQ(provider["cache_hits_today"].toInt(), 0);

    // A rerun needs no call: each of its counts is a cache hit.
    ResearchRun(home.socket());
    // The rerun makes no new request, since every count comes from the cache.
    EXPECT_EQ(serpapi.requestCount(), 3 * terms);
    provider = StatusObject(home.socket())["providers"].toArray().at(0).toObject();
    EXPECT_EQ(provider["cache_hits_today"].toInt(), static_cast<int>(terms));
    // Cache hits leave calls_today unchanged.
    EXPECT_EQ(provider["calls_today"].toInt(), static_cast<int>(3 * terms));
    const auto [readable, code] = home.run({"--status"});
    // With ten keyword rows: 3 × 10 = 30 calls, 10 lookups and 10 cache hits.
    EXPECT_NE(readable.find("SerpApi: 30 calls for 10 lookups and 10 cache hits today"),
              std::string::npos)
        << readable;
}

} // namespace
