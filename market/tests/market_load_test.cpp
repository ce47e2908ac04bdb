// The market under load, as a separate process on loopback: held-open idle connections must not
// keep others from being served, and a long run of requests must neither fail nor grow its memory.
#include "Market.h"
#include "MarketTestClient.h"
#include "PageReader.h"
#include "http/MarketHttp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace market;
using namespace marketclient;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleConnections = 500;
constexpr int kSoakClients = 50;
constexpr int kSoakRequests = 20'000;

// Under AddressSanitizer freed memory sits in a quarantine of up to 256 MB, which would read as
// growth; without it the market's memory means what it means in a plain build.
void WithoutAllocatorQuarantine() {
#if defined(__SANITIZE_ADDRESS__)
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options =
        std::string(given ? given : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A mix of the program's two requests, with the bodies the market must give for them.
struct Target {
    std::string target;
    std::string body;
};

std::vector<Target> SoakTargets() {
    const Market m;
    const std::string month = CurrentMonthLabel();
    std::vector<Target> out;
    const char* seeds[] = {"learn",    "learn guitar", "tom & jerry", "caf\xe9", "how to",
                           "knitting", "dog training", "c++ book",    "poker",   "sql"};
    for (const char* seed : seeds) {
        std::string term, phrase;
        for (const char c : std::string(seed)) {
            term += c == ' ' ? std::string("%20") : std::string(1, c);
            phrase += c == ' ' ? '+' : c;
        }
        for (const std::string& target :
             {"/d/searchinventory/suggestion/?term=" + term + "&mkt=us&lang=en_US",
              "/search?p=%22" + phrase + "%22"})
            out.push_back({target, AnswerRequest(m, "GET", target, month).body});
    }
    return out;
}

} // namespace

TEST(MarketLoad, AnswersWithinASecondWhileFiveHundredConnectionsIdle) {
    const rlim_t limit = RaiseDescriptorLimit();
    if (limit < kIdleConnections + 100)
        GTEST_SKIP() << "needs " << kIdleConnections + 100 << " descriptors; the limit is "
                     << limit;
    MarketProcess market({"--port", "0"}); // the default answer delay, as the program meets it
    ASSERT_GT(market.port(), 0) << market.output();
    const int baseDescriptors = market.openDescriptors();

    // Half connect and say nothing, half send a request line and stop there.
    std::vector<int> idle;
    for (int i = 0; i < kIdleConnections; ++i) {
        const int fd = Connect(market.port());
        ASSERT_GE(fd, 0) << "connection " << i;
        if (i % 2 == 1) {
            ASSERT_TRUE(
                Send(fd, "GET /search?p=%22idle+" + std::to_string(i) + "%22 HTTP/1.1\r\n"));
        }
        idle.push_back(fd);
    }
    // Until the market holds them all: a queue in the kernel's backlog would prove nothing.
    for (int i = 0; i < 250 && market.openDescriptors() < baseDescriptors + kIdleConnections; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(market.openDescriptors(), baseDescriptors + kIdleConnections);

    const Market m;
    Clock::duration slowest{};
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        const std::string answer =
            Exchange(market.port(), "/d/searchinventory/suggestion/?term=learn%20guitar&mkt=us");
        const auto took = Clock::now() - start;
        slowest = std::max(slowest, took);
        ASSERT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 80);
        EXPECT_EQ(pagereader::SuggestionRows(Body(answer)).size(),
                  m.suggestions("learn guitar").size());
    }
    std::printf("slowest of 5 requests beside %d idle connections: %.3f s\n", kIdleConnections,
                Seconds(slowest));
    RecordProperty("slowest_ms", std::to_string(static_cast<int>(Seconds(slowest) * 1000)));
    EXPECT_LT(slowest, std::chrono::seconds(1));

    // The idle ones were held, not dropped to make room: one finishes its request and is served.
    ASSERT_TRUE(Send(idle[1], "Host: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(pagereader::SupplyText(Body(ReadToClose(idle[1]))),
              std::to_string(m.pages("idle 1")));
    idle[1] = -1;
    for (int fd : idle)
        if (fd >= 0)
            ::close(fd);
}

TEST(MarketLoad, SoakOfTwentyThousandRequestsKeepsEveryAnswerAndTheMemory) {
    const rlim_t limit = RaiseDescriptorLimit();
    if (limit < kSoakClients + 50)
        GTEST_SKIP() << "needs " << kSoakClients + 50 << " descriptors; the limit is " << limit;
    MarketProcess market({"--port", "0", "--delay-ms", "0"}, WithoutAllocatorQuarantine);
    ASSERT_GT(market.port(), 0) << market.output();
    const std::vector<Target> targets = SoakTargets();

    // Runs Count requests spread over Clients threads; the number answered right.
    auto run = [&](int clients, int count) {
        std::atomic<int> right{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                for (int i = c; i < count; i += clients) {
                    const Target& t = targets[static_cast<std::size_t>(i) % targets.size()];
                    const std::string answer = Exchange(market.port(), t.target);
                    if (answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0 && Body(answer) == t.body)
                        ++right;
                }
            });
        for (std::thread& t : threads)
            t.join();
        return right.load();
    };

    // A first round brings every server thread and its allocator into use; what the soak must
    // not do is grow from there.
    const long coldKiB = market.residentKiB();
    ASSERT_EQ(run(kSoakClients, 500), 500);
    const long beforeKiB = market.residentKiB();
    const auto start = Clock::now();
    const int right = run(kSoakClients, kSoakRequests);
    const double took = Seconds(Clock::now() - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long afterKiB = market.residentKiB();

    std::printf("soak: %d of %d right from %d clients in %.2f s (%.0f requests/s); VmRSS %ld kB "
                "at start, %ld kB before, %ld kB after\n",
                right, kSoakRequests, kSoakClients, took, kSoakRequests / took, coldKiB, beforeKiB,
                afterKiB);
    RecordProperty("soak_seconds", std::to_string(took));
    RecordProperty("rss_before_kib", std::to_string(beforeKiB));
    RecordProperty("rss_after_kib", std::to_string(afterKiB));
    EXPECT_EQ(right, kSoakRequests);
    ASSERT_GT(beforeKiB, 0);
    EXPECT_LE(afterKiB, beforeKiB * 12 / 10);
}
