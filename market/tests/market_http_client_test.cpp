// The shared outgoing HTTP client: request bytes and Basic credentials, answers over the size
// limit, time-outs, Retry-After, timers, and a shutdown that leaves no caller waiting.
#include "FakeProviderServer.h"
#include "ProviderTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

using market::HttpClient;
using market::IncomingAnswer;
using market::OutgoingRequest;
using provider_test::Send;
using Reply = FakeProviderServer::Reply;

namespace {

constexpr const char* kUser = "login-7f3a";
constexpr const char* kPassword = "secret-pass-91c2";

TEST(HttpClient, PostsTheBodyWithBasicCredentialsApartFromTheUrl) {
    FakeProviderServer server(
        [](const FakeProviderServer::Request&) { return Reply::json(R"({"ok":true})"); });
    HttpClient http;
    OutgoingRequest request;
    request.method = "POST";
    request.url = server.baseUrl() + "/v3/some/live";
    request.headers = {"Content-Type: application/json"};
    request.body = R"([{"keyword":"learn guitar"}])";
    request.basicUser = kUser;
    request.basicPassword = kPassword;

    const IncomingAnswer answer = Send(http, request);

    EXPECT_EQ(answer.curlCode, 0);
    EXPECT_EQ(answer.httpStatus, 200);
    EXPECT_EQ(answer.body, R"({"ok":true})");
    ASSERT_EQ(server.requestCount(), 1u);
    const auto received = server.requests().front();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.target, "/v3/some/live");
    EXPECT_EQ(received.body, request.body);
    // "login-7f3a:secret-pass-91c2" in Base64.
    EXPECT_EQ(received.header("Authorization"), "Basic bG9naW4tN2YzYTpzZWNyZXQtcGFzcy05MWMy");
    EXPECT_EQ(received.header("Content-Type"), "application/json");
    EXPECT_EQ(received.target.find(kPassword), std::string::npos);
    EXPECT_EQ(received.target.find(kUser), std::string::npos);
}

// A line break or NUL in any part libcurl writes as it stands would add header lines or cut
// one short: such a request is never sent.
TEST(HttpClient, SendsNoRequestWithALineBreakOrNulInAHeaderOrTheAddress) {
    FakeProviderServer server(
        [](const FakeProviderServer::Request&) { return Reply::json(R"({"ok":true})"); });
    struct Case {
        const char* name;
        std::function<void(OutgoingRequest&)> spoil;
    };
    const std::vector<Case> cases = {
        {"CR LF in a header",
         [](OutgoingRequest& r) { r.headers = {"Authorization: Bearer x\r\nX-Injected: 1"}; }},
        {"LF in a header",
         [](OutgoingRequest& r) { r.headers = {"User-Agent: a\nX-Injected: 1"}; }},
        {"NUL in a header",
         [](OutgoingRequest& r) { r.headers = {std::string("Authorization: Bearer x\0y", 24)}; }},
        {"CR LF in the address", [](OutgoingRequest& r) { r.url += "\r\nX-Injected: 1"; }},
        {"NUL in the Basic password",
         [](OutgoingRequest& r) { r.basicPassword = std::string("pass\0word", 9); }},
    };
    HttpClient http;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutgoingRequest request;
        request.url = server.baseUrl() + "/v3/some/live";
        c.spoil(request);

        const IncomingAnswer answer = Send(http, request);

        EXPECT_NE(answer.curlCode, 0);
        EXPECT_NE(answer.transportError.find("line break or a NUL"), std::string::npos)
            << answer.transportError;
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpClient, RefusesAnswersOverTheLimitWithOrWithoutALength) {
    for (const bool withoutLength : {false, true}) {
        SCOPED_TRACE(withoutLength ? "no Content-Length" : "Content-Length");
        FakeProviderServer server([withoutLength](const FakeProviderServer::Request&) {
            Reply reply = Reply::json(std::string(200'000, 'x'));
            reply.withoutLength = withoutLength;
            return reply;
        });
        HttpClient http;
        OutgoingRequest request;
        request.url = server.baseUrl() + "/big";
        request.maxAnswerBytes = 10'000;

        const IncomingAnswer answer = Send(http, request);

        EXPECT_TRUE(answer.oversized);
        EXPECT_NE(answer.curlCode, 0);
        EXPECT_TRUE(answer.body.empty());
    }
}

TEST(HttpClient, KeepsAnAnswerExactlyAtTheLimit) {
    FakeProviderServer server([](const FakeProviderServer::Request&) {
        Reply reply = Reply::json(std::string(10'000, 'y'));
        reply.withoutLength = true;
        return reply;
    });
    HttpClient http;
    OutgoingRequest request;
    request.url = server.baseUrl() + "/edge";
    request.maxAnswerBytes = 10'000;

    const IncomingAnswer answer = Send(http, request);

    EXPECT_FALSE(answer.oversized);
    EXPECT_EQ(answer.curlCode, 0);
    EXPECT_EQ(answer.body.size(), 10'000u);
}

TEST(HttpClient, EndsAStalledAnswerAtTheTimeout) {
    FakeProviderServer server([](const FakeProviderServer::Request&) { return Reply::stalled(); });
    HttpClient http;
    OutgoingRequest request;
    request.url = server.baseUrl() + "/slow";
    request.timeout = std::chrono::milliseconds(300);

    const auto started = std::chrono::steady_clock::now();
    const IncomingAnswer answer = Send(http, request);

    EXPECT_EQ(answer.curlCode, 28); // CURLE_OPERATION_TIMEDOUT
    EXPECT_FALSE(answer.transportError.empty());
    EXPECT_EQ(answer.transportError.find("127.0.0.1"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(HttpClient, ReadsRetryAfterInSecondsAndAsADate) {
    struct Case {
        std::string header;
        long long lowestSeconds;
        long long highestSeconds;
    };
    const std::vector<Case> cases = {
        {"Retry-After: 7\r\n", 7, 7},
        {"retry-after:   120  \r\n", 120, 120},
        {"Retry-After: Wed, 21 Oct 2015 07:28:00 GMT\r\n", 0, 0}, // in the past: at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        FakeProviderServer server([&c](const FakeProviderServer::Request&) {
            Reply reply = Reply::json("{}", 429);
            reply.extraHeaders += c.header;
            return reply;
        });
        HttpClient http;
        OutgoingRequest request;
        request.url = server.baseUrl() + "/limited";
        const IncomingAnswer answer = Send(http, request);
        EXPECT_EQ(answer.httpStatus, 429);
        ASSERT_TRUE(answer.retryAfter.has_value());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*answer.retryAfter);
        EXPECT_GE(seconds.count(), c.lowestSeconds);
        EXPECT_LE(seconds.count(), c.highestSeconds);
    }
}

TEST(HttpClient, ReportsARefusedConnectionWithoutTheAddress) {
    int port = 0;
    {
        FakeProviderServer closed([](const FakeProviderServer::Request&) { return Reply{}; });
        port = std::stoi(closed.baseUrl().substr(closed.baseUrl().rfind(':') + 1));
    }
    HttpClient http;
    OutgoingRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/gone";
    const IncomingAnswer answer = Send(http, request);
    EXPECT_NE(answer.curlCode, 0);
    EXPECT_EQ(answer.transportError.find(std::to_string(port)), std::string::npos);
}

TEST(HttpClient, RunsTimersInTheirOrder) {
    HttpClient http;
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> finished;
    http.after(std::chrono::milliseconds(60), [&] {
        std::lock_guard lock(mutex);
        order.push_back(3);
        finished.set_value();
    });
    http.after(std::chrono::milliseconds(0), [&] {
        std::lock_guard lock(mutex);
        order.push_back(1);
    });
    http.after(std::chrono::milliseconds(20), [&] {
        std::lock_guard lock(mutex);
        order.push_back(2);
    });
    ASSERT_EQ(finished.get_future().wait_for(provider_test::kLongestWait),
              std::future_status::ready);
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(HttpClient, ShutdownAnswersEveryPendingCallAndRunsTimers) {
    FakeProviderServer server([](const FakeProviderServer::Request&) { return Reply::stalled(); });
    std::atomic<int> cancelled{0};
    std::atomic<int> timersRun{0};
    std::atomic<int> lateSends{0};
    {
        auto http = std::make_unique<HttpClient>();
        HttpClient* client = http.get();
        for (int i = 0; i < 3; ++i) {
            OutgoingRequest request;
            request.url = server.baseUrl() + "/never";
            http->send(request, [&](IncomingAnswer answer) {
                if (answer.curlCode != 0)
                    ++cancelled;
            });
        }
        // A timer far ahead still runs, and what it sends is answered as cancelled.
        http->after(std::chrono::hours(1), [&, client] {
            ++timersRun;
            OutgoingRequest request;
            request.url = server.baseUrl() + "/late";
            client->send(request, [&lateSends, client](IncomingAnswer answer) {
                if (answer.curlCode != 0 && client->stopping())
                    ++lateSends;
            });
        });
        ASSERT_TRUE([&] {
            for (int i = 0; i < 500 && server.requestCount() < 3; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return server.requestCount() == 3;
        }());
        const auto started = std::chrono::steady_clock::now();
        http.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    }
    EXPECT_EQ(cancelled, 3);
    EXPECT_EQ(timersRun, 1);
    EXPECT_EQ(lateSends, 1);
}

TEST(HttpClient, CarriesManyRequestsAtOnceOnItsOneThread) {
    std::atomic<int> open{0};
    std::atomic<int> mostOpen{0};
    FakeProviderServer server([&](const FakeProviderServer::Request&) {
        const int now = ++open;
        int seen = mostOpen.load();
        while (now > seen && !mostOpen.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        --open;
        return Reply::json("{}");
    });
    HttpClient http;
    std::vector<std::future<IncomingAnswer>> answers;
    for (int i = 0; i < 8; ++i) {
        auto promise = std::make_shared<std::promise<IncomingAnswer>>();
        answers.push_back(promise->get_future());
        OutgoingRequest request;
        request.url = server.baseUrl() + "/n" + std::to_string(i);
        http.send(request, [promise](IncomingAnswer answer) { promise->set_value(answer); });
    }
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_for(provider_test::kLongestWait), std::future_status::ready);
        EXPECT_EQ(answer.get().httpStatus, 200);
    }
    EXPECT_GE(mostOpen, 4);
}

} // namespace
