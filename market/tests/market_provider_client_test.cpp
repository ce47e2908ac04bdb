// The paced provider client against fake providers on 127.0.0.1: figures as the provider gives
// them, retries that end, failures that say why without a credential, pacing, and refused
// batches split until the refused term stands alone.
#include "FakeProviderServer.h"
#include "ProviderTestSupport.h"

#include "providers/ProviderAnswer.h"

#include <gtest/gtest.h>

#include <atomic>

using market::HttpClient;
using market::MakeProvider;
using market::ProviderClient;
using market::ProviderFailure;
using market::ProviderKind;
using market::ProviderReading;
using market::ProviderSettings;
using provider_test::Lookup;
using provider_test::QuickLimits;
using Reply = FakeProviderServer::Reply;
using Request = FakeProviderServer::Request;

namespace {

// A fixed key lets the tests find it in each request and check that it never shows in a failure
// reason.
constexpr const char* kKey = "serpkey-5d1e77aa";

// Inserts total unquoted, as a raw JSON number, so large figures reach the parser as plain digits.
std::string SerpApiAnswer(const std::string& total) {
    return R"({"search_metadata":{"status":"Success"},"search_information":{"total_results":)" +
           total + R"(,"time_taken_displayed":0.31},"organic_results":[]})";
}

// Builds the provider through MakeProvider, aimed at the fake server, with the key and a price of
// 0.015 USD per call; pacing is passed through as given.
std::shared_ptr<market::Provider> SerpApi(const FakeProviderServer& server,
                                          std::optional<market::Pacing> pacing = {}) {
    ProviderSettings settings;
    settings.baseUrl = server.baseUrl();
    settings.apiKey = kKey;
    settings.pricePerCallUsd = 0.015;
    settings.pacing = pacing;
    return MakeProvider("serpapi", ProviderKind::Supply, settings);
}

// The query value of Name in a request target, as sent.
std::string QueryValue(const std::string& target, const std::string& name) {
    // Takes the first "name=" found anywhere in the target and returns the still-encoded value up
    // to the next "&". When no "&" follows, find gives npos and substr takes the rest.
    const std::size_t at = target.find(name + "=");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + name.size() + 1;
    return target.substr(start, target.find('&', start) - start);
}

// The secret must not appear anywhere in the reason text.
void ExpectNoCredential(const ProviderReading& reading, const std::string& secret) {
    EXPECT_EQ(reading.reason.find(secret), std::string::npos) << reading.reason;
}

// 3000000000123 is past 32 bits, and 9007199254740993 is 2^53 + 1, which a double cannot hold
// exactly, so both counts must be read as integers. The third answer has no total_results and must
// count 0. The cost is three calls at 0.015 each.
TEST(ProviderClient, SerpApiCountsArriveExactlyAboveThirtyTwoBits) {
    FakeProviderServer server([](const Request& request) {
        const std::string q = QueryValue(request.target, "q");
        if (q == "%22learn+guitar%22")
            return Reply::json(SerpApiAnswer("3000000000123"));
        if (q == "%22ukulele+chords%22")
            return Reply::json(SerpApiAnswer("9007199254740993"));
        return Reply::json(R"({"search_information":{"organic_results_state":"Fully empty"}})");
    });
    HttpClient http;
    ProviderClient client(http, SerpApi(server), QuickLimits());

    const ProviderReading reading =
        Lookup(client, {"learn guitar", "ukulele chords", "zzqx nothing"});

    EXPECT_EQ(reading.failure, ProviderFailure::None) << reading.reason;
    ASSERT_EQ(reading.counts.size(), 3u);
    EXPECT_EQ(reading.counts[0].term, "learn guitar");
    EXPECT_EQ(reading.counts[0].pages, 3000000000123LL);
    EXPECT_EQ(reading.counts[1].pages, 9007199254740993LL);
    EXPECT_EQ(reading.counts[2].pages, 0);
    EXPECT_DOUBLE_EQ(reading.costUsd, 3 * 0.015);
    ASSERT_EQ(server.requestCount(), 3u);
    for (const Request& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path(), "/search.json");
        EXPECT_EQ(QueryValue(request.target, "engine"), "google");
        EXPECT_EQ(QueryValue(request.target, "api_key"), kKey);
        EXPECT_EQ(QueryValue(request.target, "gl"), "us");
        EXPECT_EQ(QueryValue(request.target, "hl"), "en");
        // The key is a parameter, as SerpApi documents it, and nowhere else in the request.
        EXPECT_EQ(request.head.find(kKey), request.head.find("api_key=") + 8);
    }
    EXPECT_EQ(server.requests().front().target.rfind("/search.json?engine=google&q=%22", 0), 0u);
}

TEST(ProviderClient, WikipediaCountsArticlesOneAtATimeWithAUserAgent) {
    // The handler counts calls in progress, and the 20 ms sleep gives overlapping calls time to
    // show. With the third Pacing field at 1, the peak must stay at 1.
    std::atomic<int> open{0};
    std::atomic<int> mostOpen{0};
    FakeProviderServer server([&](const Request&) {
        mostOpen = std::max(mostOpen.load(), ++open);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --open;
        return Reply::json(
            R"({"batchcomplete":"","query":{"searchinfo":{"totalhits":42},"search":[]}})");
    });
    ProviderSettings settings;
    settings.baseUrl = server.baseUrl();
    settings.userAgent = "corvendi-market/2 (test; tests@example.org)";
    settings.pacing = market::Pacing{1000, 10, 1};
    auto provider = MakeProvider("wikipedia", ProviderKind::Supply, settings);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->label(), "Wikipedia articles");
    EXPECT_FALSE(provider->paid());
    HttpClient http;
    ProviderClient client(http, std::move(provider), QuickLimits());

    const ProviderReading reading = Lookup(client, {"learn guitar", "banjo", "learn guitar"});

    // The repeated "learn guitar" gives two counts and two requests.
    ASSERT_EQ(reading.counts.size(), 2u); // a term asked twice is looked up once
    EXPECT_EQ(reading.counts[0].pages, 42);
    EXPECT_EQ(reading.costUsd, 0);
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(mostOpen, 1);
    const Request first = server.requests().front();
    // The term is sent with %20 for its space, inside %22 quotes, with exactly these parameters in
    // this order.
    EXPECT_EQ(first.target, "/w/api.php?action=query&list=search&srsearch=%22learn%20guitar%22"
                            "&srinfo=totalhits&srlimit=1&srprop=&format=json");
    EXPECT_EQ(first.header("User-Agent"), "corvendi-market/2 (test; tests@example.org)");
}

// The first call gets 429 with Retry-After: 1 and the second succeeds. The lookup must then
// succeed after two requests and at least 950 ms, which leaves a little slack under the second
// that was asked for.
TEST(ProviderClient, RetriesARateLimitAfterTheDelayTheProviderAsks) {
    std::atomic<int> calls{0};
    FakeProviderServer server([&](const Request&) {
        if (calls++ == 0) {
            Reply reply = Reply::json(R"({"error":"Your account has run out of searches."})", 429);
            reply.extraHeaders += "Retry-After: 1\r\n";
            return reply;
        }
        return Reply::json(SerpApiAnswer("1234"));
    });
    HttpClient http;
    ProviderClient client(http, SerpApi(server), QuickLimits());

    const auto started = std::chrono::steady_clock::now();
    const ProviderReading reading = Lookup(client, {"learn guitar"});

    EXPECT_EQ(reading.failure, ProviderFailure::None) << reading.reason;
    ASSERT_EQ(reading.counts.size(), 1u);
    EXPECT_EQ(reading.counts[0].pages, 1234);
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(950));
}

// Each failure ends the lookup with its reason, the terms unanswered, no credential in sight,
// within bounded time and a bounded number of calls.
TEST(ProviderClient, FailuresEndWithAClearReasonAndBoundedCalls) {
    struct Case {
        const char* name;
        std::function<Reply()> reply;
        ProviderFailure failure;
        std::size_t requests; // for a lookup of three terms, one call at a time
        const char* reasonHolds;
    };
    // The request counts show how each failure is handled. A 503 is tried four times for each of
    // the three terms, making 12 calls. A bad key or a lack of credit stops after one call.
    // Malformed, oversized and refused answers get one call per term with no retry.
    const std::vector<Case> cases = {
        {"server errors", [] { return Reply::json("{}", 503); }, ProviderFailure::ServerError,
         3 * 4, "server error (HTTP 503) (after 4 tries)"},
        {"bad key",
         [] {
             // The error text holds the key itself, and the reason must show it masked as ***.
             return Reply::json(std::string(R"({"error":"Invalid API key: )") + kKey + "\"}", 401);
         },
         ProviderFailure::BadCredentials, 1,
         "SerpApi: bad credentials (HTTP 401): Invalid API key: ***"},
        {"out of credit", [] { return Reply::json(R"({"error":"Payment"})", 402); },
         ProviderFailure::PaymentRequired, 1, "payment required"},
        {"malformed", [] { return Reply::json(R"({"search_information":)"); },
         ProviderFailure::Malformed, 3, "malformed answer"},
        {"not json", [] { return Reply::json("<html>Bad gateway</html>"); },
         ProviderFailure::Malformed, 3, "malformed answer"},
        {"oversized", [] { return Reply::json(std::string(5 * 1024 * 1024, ' ')); },
         ProviderFailure::Oversized, 3, "oversized answer"},
        {"refused request", [] { return Reply::json(R"({"error":"Unsupported gl"})", 400); },
         ProviderFailure::Refused, 3, "Unsupported gl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProviderServer server([&c](const Request&) { return c.reply(); });
        HttpClient http;
        // With one call in flight, the number of requests does not depend on timing.
        ProviderClient client(http, SerpApi(server, market::Pacing{1000, 1, 1}), QuickLimits());

        const ProviderReading reading = Lookup(client, {"alpha", "beta", "gamma"});

        EXPECT_EQ(reading.failure, c.failure) << reading.reason;
        EXPECT_NE(reading.reason.find(c.reasonHolds), std::string::npos) << reading.reason;
        ExpectNoCredential(reading, kKey);
        EXPECT_TRUE(reading.counts.empty());
        EXPECT_EQ(reading.unansweredTerms.size(), 3u);
        EXPECT_EQ(server.requestCount(), c.requests);
    }
}

// The stalled server never replies, so only longestLookup, 800 ms here, ends the lookup. It must
// end as TimedOut with both terms unanswered, well under 4 s.
TEST(ProviderClient, AProviderThatNeverAnswersEndsAtTheLookupLimit) {
    FakeProviderServer server([](const Request&) { return Reply::stalled(); });
    HttpClient http;
    market::ProviderClientLimits limits = QuickLimits();
    limits.longestLookup = std::chrono::milliseconds(800);
    ProviderClient client(http, SerpApi(server), limits);

    const auto started = std::chrono::steady_clock::now();
    const ProviderReading reading = Lookup(client, {"learn guitar", "banjo"});

    EXPECT_EQ(reading.failure, ProviderFailure::TimedOut) << reading.reason;
    EXPECT_EQ(reading.unansweredTerms.size(), 2u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST(ProviderClient, KeepsToTheCallsInFlightAndTheRate) {
    std::atomic<int> open{0};
    std::atomic<int> mostOpen{0};
    // Raises mostOpen with a compare-exchange loop, so two handlers raising it at once cannot lose
    // the higher value.
    FakeProviderServer server([&](const Request&) {
        const int now = ++open;
        int seen = mostOpen.load();
        while (now > seen && !mostOpen.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --open;
        return Reply::json(SerpApiAnswer("7"));
    });
    std::vector<std::string> terms;
    for (int i = 0; i < 16; ++i)
        terms.push_back("term " + std::to_string(i));
    {
        HttpClient http;
        // With 16 terms and 3 calls in flight, the peak must reach 2 or 3 and never more.
        ProviderClient client(http, SerpApi(server, market::Pacing{1000, 16, 3}), QuickLimits());
        const ProviderReading reading = Lookup(client, terms);
        EXPECT_EQ(reading.counts.size(), 16u);
        EXPECT_LE(mostOpen, 3);
        EXPECT_GE(mostOpen, 2);
    }
    {
        // 20 calls a second with a burst of 1: ten calls take at least 9 intervals of 50 ms.
        HttpClient http;
        ProviderClient client(http, SerpApi(server, market::Pacing{20, 1, 10}), QuickLimits());
        const auto started = std::chrono::steady_clock::now();
        const ProviderReading reading =
            Lookup(client, std::vector<std::string>(terms.begin(), terms.begin() + 10));
        EXPECT_EQ(reading.counts.size(), 10u);
        // Nine intervals of 50 ms make 450 ms; 430 leaves room for timer slack.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(430));
    }
}

// A provider that takes batches and fails a whole batch for one term it refuses, as
// DataForSEO's Google Ads endpoints do.
class BatchProvider final : public market::Provider {
public:
    explicit BatchProvider(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}
    std::string id() const override { return "batch"; }
    std::string label() const override { return "Batch"; }
    ProviderKind kind() const override { return ProviderKind::Supply; }
    bool paid() const override { return true; }
    market::Pacing pacing() const override { return {1000, 10, 1}; }
    // Eight terms fit in one call, so the test's eight terms go out together first.
    std::size_t maxTermsPerCall() const override { return 8; }
    double estimatedCostUsd(std::size_t terms) const override { return 0.01 * terms; }
    // The body holds one term per line, which is how the fake server spots the line "forbidden".
    market::OutgoingRequest buildRequest(const std::vector<std::string>& terms,
                                         const market::MarketLocale&) const override {
        market::OutgoingRequest request;
        request.method = "POST";
        request.url = baseUrl_ + "/batch";
        for (const std::string& term : terms)
            request.body += term + "\n";
        return request;
    }
    // A 400 refuses the whole batch and lists every term as refused. Otherwise each term's count
    // is its length, so every figure shows which term it belongs to. Each call costs 0.01,
    // whatever the number of terms.
    ProviderReading readAnswer(const market::IncomingAnswer& answer,
                               const std::vector<std::string>& terms) const override {
        ProviderReading reading;
        reading.costUsd = 0.01;
        if (answer.httpStatus == 400) {
            reading.failure = ProviderFailure::Refused;
            reading.reason = "Batch: refused";
            reading.refusedTerms = terms;
            return reading;
        }
        for (const std::string& term : terms)
            reading.counts.push_back({term, static_cast<long long>(term.size())});
        return reading;
    }
    market::OutgoingRequest checkRequest(const market::MarketLocale&) const override { return {}; }
    ProviderReading readCheckAnswer(const market::IncomingAnswer&) const override { return {}; }

private:
    std::string baseUrl_;
};

TEST(ProviderClient, SplitsARefusedBatchUntilTheRefusedTermStandsAlone) {
    FakeProviderServer server([](const Request& request) {
        // Any batch whose body holds the line "forbidden" is refused, and every other batch is
        // answered.
        const bool refused = request.body.find("forbidden\n") != std::string::npos;
        return Reply::json("{}", refused ? 400 : 200);
    });
    HttpClient http;
    ProviderClient client(http, std::make_shared<BatchProvider>(server.baseUrl()), QuickLimits());
    const std::vector<std::string> terms = {"a", "bb", "ccc", "dddd", "forbidden", "ff", "g", "hh"};

    const ProviderReading reading = Lookup(client, terms);

    EXPECT_EQ(reading.failure, ProviderFailure::None) << reading.reason;
    ASSERT_EQ(reading.counts.size(), terms.size());
    for (std::size_t i = 0; i < terms.size(); ++i) {
        // Counts keep the order of the terms given, and the refused term keeps its place with no
        // page count.
        EXPECT_EQ(reading.counts[i].term, terms[i]);
        if (terms[i] == "forbidden")
            EXPECT_FALSE(reading.counts[i].pages.has_value());
        else
            EXPECT_EQ(reading.counts[i].pages, static_cast<long long>(terms[i].size()));
    }
    EXPECT_EQ(reading.refusedTerms, std::vector<std::string>{"forbidden"});
    // 8 refused, then 4 + 4 (one refused), 2 + 2 (one refused), 1 + 1.
    EXPECT_EQ(server.requestCount(), 7u);
    // Seven calls at 0.01 each, refused ones included.
    EXPECT_DOUBLE_EQ(reading.costUsd, 0.07);
}

// The check calls /account.json with the key as its only parameter. An account with no searches
// left must read as PaymentRequired, after exactly one request.
TEST(ProviderClient, ChecksTheAccountWithTheFreeCall) {
    FakeProviderServer server([](const Request& request) {
        if (request.path() == "/account.json")
            return Reply::json(
                R"({"account_id":"x","plan_searches_left":0,"total_searches_left":0})");
        return Reply::json("{}", 404);
    });
    HttpClient http;
    ProviderClient client(http, SerpApi(server), QuickLimits());

    const ProviderReading reading = provider_test::Check(client);

    EXPECT_EQ(reading.failure, ProviderFailure::PaymentRequired) << reading.reason;
    ExpectNoCredential(reading, kKey);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests().front().target, std::string("/account.json?api_key=") + kKey);
}

TEST(ProviderClient, DestroyingTheHttpClientEndsEveryLookup) {
    FakeProviderServer server([](const Request&) { return Reply::stalled(); });
    auto http = std::make_unique<HttpClient>();
    ProviderClient client(*http, SerpApi(server, market::Pacing{1000, 1, 1}), QuickLimits());
    // The callback holds the promise through a shared_ptr, so the promise outlives this scope for
    // as long as the callback exists.
    auto promise = std::make_shared<std::promise<ProviderReading>>();
    auto future = promise->get_future();
    client.lookup({"a", "b", "c"}, {}, [promise](ProviderReading r) { promise->set_value(r); });
    // Waits up to 5 s for the first request to reach the server, so that the HttpClient is
    // destroyed while a call is in flight.
    for (int i = 0; i < 500 && server.requestCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    http.reset();
    // Once the HttpClient is gone, the callback must still run within 2 s and report all three
    // terms as unanswered.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    const ProviderReading reading = future.get();
    EXPECT_EQ(reading.failure, ProviderFailure::Unreachable);
    EXPECT_EQ(reading.unansweredTerms.size(), 3u);
}

} // namespace
