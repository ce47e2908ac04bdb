// The owner's signals path against the real corvendi-market: what the providers' answers held
// (fakes on 127.0.0.1 answering in the documented shapes) served from the cache alone, for one
// term or many, across a restart; malformed and oversized requests refused; nothing on TCP.

#include "LiveMarketFixture.h"
#include "SignalFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace livemarket;
using marketclient::Body;
using marketclient::ConnectUnix;
using marketclient::ExchangeOn;
using marketclient::RequestWithBody;
using Reply = FakeProviderServer::Reply;

namespace {

constexpr const char* kSignalsTarget = "/corvendi/signals?mkt=us&lang=en_US";

// DataForSEO: Labs suggestions and SERP answers from the documented fixtures, the SERP one
// repeated for each task of a call, each task for its own keyword.
Reply DataForSeoFixtures(const FakeProviderServer::Request& request) {
    if (request.path() == "/v3/dataforseo_labs/google/keyword_suggestions/live")
        return Reply::json(QJsonDocument(signal_test::Fixture("labs-keyword-suggestions.json"))
                               .toJson()
                               .toStdString());
    QJsonObject answer = signal_test::Fixture("dataforseo-serp-advanced.json");
    const QJsonObject task = answer["tasks"].toArray().at(0).toObject();
    QJsonArray tasks;
    for (const QJsonValue& asked :
         QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).array()) {
        QJsonObject one = task;
        QJsonArray result = one["result"].toArray();
        QJsonObject first = result.at(0).toObject();
        first["keyword"] = asked.toObject()["keyword"];
        result.replace(0, first);
        one["result"] = result;
        tasks.append(one);
    }
    answer["tasks"] = tasks;
    return Reply::json(QJsonDocument(answer).toJson().toStdString());
}

QJsonObject JsonOf(const std::string& answer) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(Body(answer))).object();
}

std::string Status(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

std::string GetSignals(const std::string& socket, const std::string& termEncoded) {
    return livemarket::Request(socket, "GET", std::string(kSignalsTarget) + "&term=" + termEncoded);
}

std::string PostSignals(const std::string& socket, const std::string& body) {
    return RequestWithBody(ConnectUnix(socket, 30), "POST", kSignalsTarget, body);
}

// What the path says of "learn guitar online" once a run looked it up at DataForSEO.
void ExpectLookedUp(const QJsonObject& json) {
    EXPECT_EQ(json["term"].toString(), "learn guitar online");
    const QJsonObject months = json["monthly_searches"].toObject();
    EXPECT_EQ(months["months"].toArray().size(), 12) << QJsonDocument(json).toJson().toStdString();
    EXPECT_EQ(months["source"].toString(), "DataForSEO");
    EXPECT_EQ(months["age_days"].toInt(-1), 0);
    EXPECT_GT(months["fetched_at"].toInteger(), 1'700'000'000);
    EXPECT_TRUE(json["trend"].toObject().contains("percent"));
    EXPECT_EQ(json["intent"].toObject()["intent"].toString(), "commercial");
    EXPECT_FALSE(json["intent"].toObject()["guessed"].toBool(true));
    const QJsonObject topTen = json["top_ten"].toObject();
    EXPECT_EQ(topTen["source"].toString(), "DataForSEO");
    const qsizetype results = topTen["results"].toArray().size();
    EXPECT_GT(results, 0);
    EXPECT_LE(results, 10);
    EXPECT_EQ(topTen["present"].toInt(), results);
    // Four from the shipped list (reddit.com, forums., stackexchange.com, a /forum/ path),
    // justinguitar.com from the user's.
    EXPECT_EQ(topTen["weak_spots"].toInt(), 5);
    EXPECT_TRUE(topTen["results"].toArray().at(1).toObject()["weak_spot"].toBool());
    for (const QJsonValue& result : topTen["results"].toArray()) // other item types left out
        EXPECT_FALSE(result.toObject()["url"].toString().isEmpty());
    EXPECT_FALSE(json["people_also_ask"].toObject()["questions"].toArray().isEmpty());
    EXPECT_EQ(json["demand_source"].toString(), "dataforseo");
    EXPECT_EQ(json["supply_source"].toString(), "dataforseo");
    // Labs rates the term in the same answer: no call of its own.
    EXPECT_EQ(json["difficulty"].toObject()["value"].toInt(), 34);
    EXPECT_EQ(json["difficulty"].toObject()["source"].toString(), "DataForSEO");
}

TEST(SignalsPath, ServesWhatTheAnswersHeldFromTheCacheAloneAcrossARestart) {
    FakeProviderServer dataforseo(DataForSeoFixtures);
    LiveHome home;
    // The user's own weak spots, read with the shipped list; a line that is no pattern is
    // reported and left out.
    const std::string weakSpots = home.root() + "/my-weak-spots.txt";
    WriteFile(weakSpots, "# mine\njustinguitar.com\nhttp://\n");
    WriteFile(home.config(), "[sources]\ndemand = dataforseo\nsupply = dataforseo\n[dataforseo]\n"
                             "base_url = " +
                                 dataforseo.baseUrl() +
                                 "\n[signals]\nweak_spot_file = " + weakSpots + "\n");
    home.environment = {{"CORVENDI_DATAFORSEO_LOGIN", "login@example.com"},
                        {"CORVENDI_DATAFORSEO_PASSWORD", "secret-password-1"}};
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const std::string socket = home.socket();
    EXPECT_NE(home.process().output("my-weak-spots.txt:3:", 5000).find("my-weak-spots.txt:3:"),
              std::string::npos)
        << home.process().output();

    // Before any run the cache knows nothing: the signals say so, and ask no provider.
    const QJsonObject before = JsonOf(GetSignals(socket, "learn%20guitar%20online"));
    EXPECT_EQ(before["monthly_searches"].toObject()["unknown"].toString(), "not looked up yet");
    EXPECT_EQ(before["top_ten"].toObject()["unknown"].toString(), "not looked up yet");
    EXPECT_EQ(dataforseo.requestCount(), 0u);

    Body(ExchangeOn(socket, kSuggestionTarget));
    PageCount(Body(ExchangeOn(socket, SearchTarget("learn guitar online"))));
    ASSERT_TRUE(livemarket::WaitForLookupsToEnd(socket)) << livemarket::Status(socket);
    const std::size_t calls = dataforseo.requestCount();
    ASSERT_GE(calls, 2u);

    const std::string one = GetSignals(socket, "Learn%20Guitar%20Online");
    EXPECT_EQ(Status(one), "HTTP/1.1 200 OK") << one;
    QJsonObject single = JsonOf(one);
    single["term"] = "learn guitar online"; // the term as asked, in its own letter case
    ExpectLookedUp(single);

    const std::string many = PostSignals(
        socket,
        R"({"terms":["how to tune a ukulele","learn guitar online","learn guitar online"]})");
    EXPECT_EQ(Status(many), "HTTP/1.1 200 OK") << many;
    const QJsonArray terms = JsonOf(many)["terms"].toArray();
    ASSERT_EQ(terms.size(), 3);
    const QJsonObject unknown = terms.at(0).toObject();
    EXPECT_EQ(unknown["term"].toString(), "how to tune a ukulele");
    EXPECT_EQ(unknown["monthly_searches"].toObject()["unknown"].toString(), "not looked up yet");
    EXPECT_TRUE(unknown["question"].toObject()["is_question"].toBool());
    EXPECT_TRUE(unknown["intent"].toObject()["guessed"].toBool());
    EXPECT_FALSE(unknown.contains("demand_source"));
    EXPECT_EQ(unknown["difficulty"].toObject()["unknown"].toString(), "not looked up yet");
    ExpectLookedUp(terms.at(1).toObject());
    EXPECT_EQ(terms.at(1), terms.at(2));
    EXPECT_EQ(dataforseo.requestCount(), calls); // served from the cache alone
    for (const FakeProviderServer::Request& request : dataforseo.requests()) // off by default
        EXPECT_EQ(request.path().find("bulk_keyword_difficulty"), std::string::npos);

    // What a run of 1,000 terms costs with these sources: one Labs page, 1,000 live searches.
    const QJsonObject spending =
        QJsonDocument::fromJson(QByteArray::fromStdString(livemarket::Status(socket)))
            .object()["spending"]
            .toObject();
    EXPECT_NEAR(spending["run_of_1000_terms_usd"].toDouble(), 0.01 + 0.1 + 1000 * 0.002, 1e-9);
    EXPECT_TRUE(spending.contains("month_usd"));
    EXPECT_TRUE(spending.contains("month_cap_usd"));

    home.stop();
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    ExpectLookedUp(JsonOf(GetSignals(socket, "learn%20guitar%20online")));
    EXPECT_EQ(dataforseo.requestCount(), calls);
}

// A keyword planner export's monthly columns are the months of its terms.
TEST(SignalsPath, PlannerExportMonthsAreServedForItsTerms) {
    LiveHome home;
    const std::string planner = home.root() + "/planner.csv";
    std::string header = "Keyword,Avg. monthly searches";
    std::string guitar = "learn guitar,1000";
    std::string piano = "learn piano,500";
    const char* names[] = {"Dec", "Jan", "Feb", "Mar", "Apr", "May",
                           "Jun", "Jul", "Aug", "Sep", "Oct", "Nov"};
    for (int i = 0; i < 12; ++i) {
        header += std::string(",Searches: ") + names[i] + (i == 0 ? " 2025" : " 2026");
        guitar += ',';
        guitar += std::to_string(i < 3 ? 500 : (i >= 9 ? 1000 : 800));
        piano += i % 2 == 0 ? std::string(",") : ",400"; // blank months have no data
    }
    WriteFile(planner, "Keyword Stats 2026-12-13\nAll locations\n" + header + "\n" + guitar + "\n" +
                           piano + "\n");
    WriteFile(home.config(), "[files]\nkeywords = " + planner + "\n");
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const QJsonArray terms = JsonOf(PostSignals(
        home.socket(), R"({"terms":["learn guitar","learn piano","learn chess"]})"))["terms"]
                                 .toArray();
    ASSERT_EQ(terms.size(), 3);
    const QJsonObject guitarSignals = terms.at(0).toObject();
    EXPECT_EQ(guitarSignals["monthly_searches"].toObject()["source"].toString(),
              "Your keyword files");
    EXPECT_EQ(guitarSignals["monthly_searches"].toObject()["months"].toArray().size(), 12);
    EXPECT_EQ(guitarSignals["trend"].toObject()["percent"].toInt(), 100);
    EXPECT_EQ(guitarSignals["demand_source"].toString(), "files");
    const QJsonObject pianoSignals = terms.at(1).toObject();
    EXPECT_EQ(pianoSignals["monthly_searches"].toObject()["months"].toArray().size(), 6);
    EXPECT_EQ(pianoSignals["trend"].toObject()["unknown"].toString().isEmpty(), false);
    EXPECT_EQ(terms.at(2).toObject()["monthly_searches"].toObject()["unknown"].toString(),
              "not looked up yet");
}

// A fake Labs bulk keyword difficulty: each keyword asked rated by its length, "learn golf"
// left unrated (null), as Labs writes them back: lower-cased.
Reply DifficultyAnswer(const FakeProviderServer::Request& request) {
    const QJsonArray tasks =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).array();
    QJsonArray items;
    for (const QJsonValue& keyword : tasks.at(0).toObject()["keywords"].toArray()) {
        const QString text = keyword.toString().toLower();
        items.append(
            QJsonObject{{"keyword", text},
                        {"keyword_difficulty", text == "learn golf" ? QJsonValue(QJsonValue::Null)
                                                                    : QJsonValue(text.size())}});
    }
    const QJsonObject task{{"status_code", 20000},
                           {"cost", 0.0111},
                           {"result", QJsonArray{QJsonObject{{"items", items}}}}};
    return Reply::json(
        QJsonDocument(QJsonObject{{"status_code", 20000}, {"tasks", QJsonArray{task}}})
            .toJson()
            .toStdString());
}

struct DifficultyCase {
    const char* name;
    std::string spending; // market.conf's [spending]
    bool asked;           // the difficulty source was called
};

// The keyword difficulty, an extra source, is asked once for a page's terms when turned on,
// kept in the cache and served with the signals; its call is paid for within the caps like any
// other.
TEST(SignalsPath, TheDifficultySourceIsAskedWithinTheCaps) {
    const DifficultyCase cases[] = {
        {"no cap", "", true},
        {"a run cap below its price", "run_cap_usd = 0.005\n", false},
    };
    for (const DifficultyCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProviderServer labs(DifficultyAnswer);
        FakeProviderServer serpapi([](const auto& request) { return SerpApiCount({}, request); });
        LiveHome home;
        home.configure("serpapi", "[serpapi]\nbase_url = " + serpapi.baseUrl() +
                                      "\nprice_per_search_usd = 0.001\n[dataforseo]\nbase_url = " +
                                      labs.baseUrl() + "\n[signals]\ndifficulty = 1\n[spending]\n" +
                                      c.spending);
        home.environment = {{"CORVENDI_DATAFORSEO_LOGIN", "login@example.com"},
                            {"CORVENDI_DATAFORSEO_PASSWORD", "secret-password-2"},
                            {"CORVENDI_SERPAPI_KEY", "serpapi-key-3"}};
        ASSERT_TRUE(home.start()->listening()) << home.process().output();
        const std::string socket = home.socket();
        Body(ExchangeOn(socket, kSuggestionTarget));
        // Asked beside the page counts and never waited for: the signals show it once kept.
        QJsonObject piano;
        for (int i = 0;
             i < (c.asked ? 100 : 1) && !piano["difficulty"].toObject().contains("value"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            piano = JsonOf(GetSignals(socket, "learn%20piano"));
        }
        if (!c.asked) {
            EXPECT_EQ(labs.requestCount(), 0u);
            EXPECT_FALSE(piano["difficulty"].toObject().contains("value"));
            const QJsonObject status =
                QJsonDocument::fromJson(QByteArray::fromStdString(livemarket::Status(socket)))
                    .object();
            EXPECT_EQ(status["last_run"].toObject()["cap_reached"].toString(), "run");
            continue;
        }
        ASSERT_EQ(labs.requestCount(), 1u); // the page's ten terms in one call
        EXPECT_EQ(labs.requests()[0].path(),
                  "/v3/dataforseo_labs/google/bulk_keyword_difficulty/live");
        EXPECT_EQ(piano["difficulty"].toObject()["value"].toInt(), 11);
        EXPECT_EQ(piano["difficulty"].toObject()["source"].toString(),
                  "DataForSEO Labs keyword difficulty");
        EXPECT_EQ(JsonOf(GetSignals(socket, "learn%20golf"))["difficulty"]
                      .toObject()["unknown"]
                      .toString(),
                  "not looked up yet");
        // Its cost is counted with the searches'.
        const QJsonObject spending =
            QJsonDocument::fromJson(QByteArray::fromStdString(livemarket::Status(socket)))
                .object()["spending"]
                .toObject();
        EXPECT_NEAR(spending["today_usd"].toDouble(), 0.0111 + 10 * 0.001, 1e-9);
        // A run of 1,000 terms: 1,000 searches and one difficulty call of 1,000 terms.
        EXPECT_NEAR(spending["run_of_1000_terms_usd"].toDouble(), 1000 * 0.001 + 0.01 + 0.1, 1e-9);
        // Each extra source with its own price, whether on or not, for the Data sources dialog.
        const QJsonArray extras = spending["extra_sources"].toArray();
        ASSERT_EQ(extras.size(), 2);
        EXPECT_EQ(extras[0].toObject()["key"].toString(), "difficulty");
        EXPECT_NEAR(extras[0].toObject()["run_of_1000_terms_usd"].toDouble(), 0.01 + 0.1, 1e-9);
        EXPECT_TRUE(extras[0].toObject()["counted"].toBool());
        EXPECT_EQ(extras[1].toObject()["key"].toString(), "top_ten");
        EXPECT_NEAR(extras[1].toObject()["run_of_1000_terms_usd"].toDouble(), 1000 * 0.002, 1e-9);
        EXPECT_FALSE(extras[1].toObject()["counted"].toBool());
        // Kept: the next page of the same terms asks nothing more.
        Body(ExchangeOn(socket, kSuggestionTarget));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(labs.requestCount(), 1u);
    }
}

// Where the Supply source lists no first page (Wikipedia here), the top-ten extra source asks
// DataForSEO's SERP for it, a paid search a term.
TEST(SignalsPath, TheTopTenSourceFillsInWhereTheSupplySourceListsNone) {
    FakeProviderServer dataforseo(DataForSeoFixtures);
    FakeProviderServer wikipedia([](const FakeProviderServer::Request&) {
        return Reply::json(R"({"batchcomplete":"","query":{"searchinfo":{"totalhits":5}}})");
    });
    LiveHome home;
    home.configure("wikipedia", "[wikipedia]\nbase_url = " + wikipedia.baseUrl() +
                                    "\n[dataforseo]\nbase_url = " + dataforseo.baseUrl() +
                                    "\n[signals]\ntop_ten = 1\n");
    home.environment = {{"CORVENDI_DATAFORSEO_LOGIN", "login@example.com"},
                        {"CORVENDI_DATAFORSEO_PASSWORD", "secret-password-4"}};
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const std::string socket = home.socket();
    ResearchRun(socket);
    QJsonObject chess;
    for (int i = 0; i < 100 && !chess["top_ten"].toObject().contains("results"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        chess = JsonOf(GetSignals(socket, "learn%20chess"));
    }
    EXPECT_EQ(chess["top_ten"].toObject()["source"].toString(), "DataForSEO SERP top ten");
    EXPECT_EQ(chess["top_ten"].toObject()["present"].toInt(), 6);
    EXPECT_EQ(chess["supply_source"].toString(), "dataforseo-top-ten");
    // One search a term of the page; the counts still came from Wikipedia.
    EXPECT_EQ(dataforseo.requestCount(), KeywordRows().size());
    EXPECT_GE(wikipedia.requestCount(), KeywordRows().size());
    for (const FakeProviderServer::Request& request : dataforseo.requests())
        EXPECT_EQ(request.path(), "/v3/serp/google/organic/live/regular");
}

struct RefusalCase {
    const char* name;
    const char* method;
    std::string target;
    std::string body;
    int status;
};

// The demo market gives synthetic months, labelled so; requests that are not the path's are
// refused with a reason, and on a TCP port the path answers as any unknown page does.
TEST(SignalsPath, DemoMonthsRefusalsAndNothingOnTcp) {
    LiveHome home;
    WriteFile(home.config(), "[sources]\ndemand = synthetic\nsupply = synthetic\n");
    ASSERT_TRUE(home.start()->listening()) << home.process().output();
    const std::string socket = home.socket();
    const QJsonObject demo = JsonOf(GetSignals(socket, "learn%20guitar"));
    EXPECT_EQ(demo["monthly_searches"].toObject()["source"].toString(), "Demo market (synthetic)");
    EXPECT_EQ(demo["monthly_searches"].toObject()["months"].toArray().size(), 12);
    EXPECT_EQ(demo["top_ten"].toObject()["unknown"].toString(), "not looked up yet");

    std::string tooMany = R"({"terms":[)";
    for (int i = 0; i <= 20'000; ++i)
        tooMany += std::string(i ? "," : "") + "\"t" + std::to_string(i) + "\"";
    tooMany += "]}";
    const RefusalCase cases[] = {
        {"no term", "GET", kSignalsTarget, "", 400},
        {"empty term", "GET", std::string(kSignalsTarget) + "&term=%20", "", 400},
        {"not JSON", "POST", kSignalsTarget, "terms=a,b", 400},
        {"no list", "POST", kSignalsTarget, R"({"terms":"a"})", 400},
        {"a number", "POST", kSignalsTarget, R"({"terms":["a",7]})", 400},
        {"a null", "POST", kSignalsTarget, R"({"terms":[null]})", 400},
        {"too many", "POST", kSignalsTarget, tooMany, 413},
        {"larger than any list", "POST", kSignalsTarget, std::string(9 << 20, ' '), 413},
        {"other method", "PUT", kSignalsTarget, R"({"terms":["a"]})", 405},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer =
            RequestWithBody(ConnectUnix(socket, 30), c.method, c.target, c.body);
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << answer;
        const QJsonObject json = JsonOf(answer);
        EXPECT_FALSE(json["error"].toString().isEmpty()) << answer;
        EXPECT_EQ(json["error"].toString().count('\n'), 0);
    }
    const QJsonArray none = JsonOf(PostSignals(socket, R"({"terms":[]})"))["terms"].toArray();
    EXPECT_TRUE(none.isEmpty());

    marketclient::MarketProcess onPort({"--delay-ms", "0", "--port", "0"});
    ASSERT_GT(onPort.port(), 0) << onPort.output();
    for (const char* method : {"GET", "POST"}) {
        const std::string overTcp =
            RequestWithBody(marketclient::Connect(onPort.port()), method,
                            std::string(kSignalsTarget) + "&term=learn", R"({"terms":["a"]})");
        const std::string unknown = RequestWithBody(marketclient::Connect(onPort.port()), method,
                                                    "/no/such/page", R"({"terms":["a"]})");
        EXPECT_EQ(Status(overTcp), Status(unknown));
        EXPECT_EQ(Body(overTcp), Body(unknown));
    }
}

} // namespace
