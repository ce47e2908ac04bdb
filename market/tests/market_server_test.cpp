#include "ExportFixtures.h"
#include "Market.h"
#include "MarketTestClient.h"
#include "PageReader.h"
#include "http/HeadDeadlines.h"
#include "http/MarketHttp.h"
#include "http/MarketServer.h"
#include "http/ResumeTimer.h"

#include "FixtureFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

using namespace market;
using namespace marketclient;

namespace {

class RunningServer {
public:
    explicit RunningServer(const Market& market, int delayMs = 0, unsigned threads = 0,
                           std::chrono::milliseconds headTimeout = std::chrono::seconds(30))
        : server_(market, Options(delayMs, threads, headTimeout)) {
        std::string error;
        EXPECT_TRUE(server_.start(error)) << error;
    }
    int port() const { return server_.port(); }
    MarketServer& server() { return server_; }

private:
    static ServerOptions Options(int delayMs, unsigned threads,
                                 std::chrono::milliseconds headTimeout) {
        ServerOptions o;
        o.headTimeout = headTimeout;
        o.port = 0;
        o.delay = std::chrono::milliseconds(delayMs);
        o.connectionTimeoutSeconds = 5;
        o.threads = threads;
        return o;
    }
    MarketServer server_;
};

} // namespace

TEST(MarketServer, AnswersBothRequestsOverTheWire) {
    Market m;
    RunningServer server(m);
    const std::string suggestion = Exchange(
        server.port(), "/d/searchinventory/suggestion/?term=learn%20guitar&mkt=us&lang=en_US");
    ASSERT_EQ(suggestion.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << suggestion.substr(0, 80);
    EXPECT_NE(suggestion.find("\r\nConnection: close\r\n"), std::string::npos);
    const std::string body = Body(suggestion);
    EXPECT_NE(suggestion.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos);
    const auto rows = pagereader::SuggestionRows(body);
    const auto expected = m.suggestions("learn guitar");
    ASSERT_EQ(rows.size(), expected.size());
    EXPECT_EQ(rows.front().second, expected.front().term);

    // A phrase holding "&" and a raw 8-bit byte, sent unencoded as the program sends it.
    const std::string search = Exchange(server.port(), "/search?p=%22tom+&+j\xe9rry%22");
    EXPECT_EQ(pagereader::SupplyText(Body(search)), std::to_string(m.pages("tom & j\xe9rry")));
    EXPECT_NE(Body(search).find("<b>tom &amp; j\xe9rry</b>"), std::string::npos);
}

TEST(MarketServer, RefusesBadRequestsWithSmallPages) {
    Market m;
    RunningServer server(m);
    EXPECT_EQ(Exchange(server.port(), "/elsewhere").rfind("HTTP/1.1 404 ", 0), 0u);
    EXPECT_EQ(Exchange(server.port(), "/search?q=x").rfind("HTTP/1.1 400 ", 0), 0u);

    // A request line that never ends within the limit is cut off with 414, a header block with 431.
    for (const auto& [prefix, status] :
         {std::pair<std::string, std::string>{"GET /search?p=", "414"},
          {"GET / HTTP/1.1\r\nX-Pad: ", "431"}}) {
        int fd = Connect(server.port());
        ASSERT_GE(fd, 0);
        Send(fd, prefix + std::string(20 * 1024, 'a'));
        const std::string answer = ReadToClose(fd);
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + status + " ", 0), 0u) << answer.substr(0, 60);
        EXPECT_NE(answer.find("<html>"), std::string::npos);
    }
}

// What the HTTP library parses itself; every answer it gives carries its length and closes.
TEST(MarketServer, WireLevelStatusTable) {
    Market m;
    RunningServer server(m);
    struct Case {
        std::string request;
        std::string statusLine;
    };
    const Case cases[] = {
        {"GET /search?p=%22a%22 HTTP/1.0\n\n", "HTTP/1.1 200 OK"},
        {RequestHead("/search?p=%22a%22", "HEAD"), "HTTP/1.1 200 OK"},
        {"GET /search?p=a HTTP/2\r\n\r\n", "HTTP/1.1 400 "},
        {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400 "},
        {RequestHead("/search?p=a b"), "HTTP/1.1 400 "},
        {RequestHead("/nowhere"), "HTTP/1.1 404 "},
        {"POST /search?p=a HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 405 "},
    };
    for (const Case& c : cases) {
        int fd = Connect(server.port());
        ASSERT_GE(fd, 0);
        Send(fd, c.request);
        const std::string answer = ReadToClose(fd);
        EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << c.request << "\n" << answer.substr(0, 80);
        EXPECT_EQ(Header(answer, "Connection"), "close") << c.request;
        const bool head = c.request.rfind("HEAD ", 0) == 0;
        const std::string body = Body(answer);
        if (head) {
            EXPECT_TRUE(body.empty());
            EXPECT_EQ(Header(answer, "Content-Length"),
                      std::to_string(SearchPage("a", m.pages("a")).size()));
        } else {
            EXPECT_EQ(Header(answer, "Content-Length"), std::to_string(body.size())) << c.request;
        }
    }
    const std::string refused = [&] {
        int fd = Connect(server.port());
        Send(fd, "POST / HTTP/1.1\r\nHost: x\r\n\r\n");
        return ReadToClose(fd);
    }();
    EXPECT_EQ(Header(refused, "Allow"), "GET, HEAD");
    EXPECT_EQ(Header(refused, "Content-Type"), "text/html");
}

// The answer delay parks requests rather than sleeping on a thread: one server thread keeps forty
// clients waiting at once, and they all get their answers after about one delay.
TEST(MarketServer, ManyWaitingClientsShareOneThread) {
    Market m;
    constexpr int kDelayMs = 400;
    RunningServer server(m, kDelayMs, 1);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::future<std::string>> answers;
    for (int i = 0; i < 40; ++i)
        answers.push_back(std::async(std::launch::async, [&server, i] {
            return Exchange(server.port(), "/search?p=%22wait+" + std::to_string(i) + "%22");
        }));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(pagereader::SupplyText(Body(answers[i].get())),
                  std::to_string(m.pages("wait " + std::to_string(i))));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(kDelayMs));
    // Forty delays in a row would take 16 s.
    EXPECT_LT(elapsed, std::chrono::milliseconds(8 * kDelayMs));
}

// Stopping with requests parked answers them rather than hanging or leaving them parked.
TEST(MarketServer, StopsWhileRequestsWait) {
    Market m;
    std::vector<std::future<std::string>> answers;
    {
        RunningServer server(m, 60'000);
        for (int i = 0; i < 5; ++i)
            answers.push_back(std::async(std::launch::async, [port = server.port()] {
                return Exchange(port, "/search?p=%22stop%22");
            }));
        // Until every client has connected; none can have an answer yet.
        for (int i = 0; i < 250 && server.server().idleTime().count() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (auto& a : answers)
            EXPECT_EQ(a.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    }
    for (auto& a : answers) {
        ASSERT_EQ(a.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const std::string answer = a.get();
        // Either answered on the way out or closed: never left hanging.
        if (!answer.empty()) {
            EXPECT_EQ(pagereader::SupplyText(Body(answer)), std::to_string(m.pages("stop")));
        }
    }
}

TEST(ResumeTimer, WakesInDueOrderAndAllAtOnceWhenAsked) {
    std::mutex mutex;
    std::vector<std::intptr_t> woken;
    ResumeTimer timer([&](void* item) {
        std::lock_guard lock(mutex);
        woken.push_back(reinterpret_cast<std::intptr_t>(item));
    });
    const auto now = ResumeTimer::Clock::now();
    timer.wakeAt(reinterpret_cast<void*>(3), now + std::chrono::milliseconds(150));
    timer.wakeAt(reinterpret_cast<void*>(1), now + std::chrono::milliseconds(50));
    timer.wakeAt(reinterpret_cast<void*>(2), now + std::chrono::milliseconds(100));
    timer.wakeAt(reinterpret_cast<void*>(9), now + std::chrono::hours(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(woken, (std::vector<std::intptr_t>{1, 2, 3}));
    }
    timer.wakeAll();
    timer.wakeAt(reinterpret_cast<void*>(10), now + std::chrono::hours(1));
    std::lock_guard lock(mutex);
    EXPECT_EQ(woken, (std::vector<std::intptr_t>{1, 2, 3, 9, 10}));
}

// The quiet-connection time-out is reset by every byte; the head's own deadline is not.
TEST(MarketServer, DropsAClientThatTricklesItsHead) {
    Market m;
    RunningServer server(m, 0, 0, std::chrono::milliseconds(800));
    int slow = Connect(server.port());
    ASSERT_GE(slow, 0);
    const std::string head = RequestHead("/search?p=%22slow%22");
    const auto start = std::chrono::steady_clock::now();
    bool cut = false;
    for (std::size_t i = 0; i < head.size() && !cut; ++i) {
        cut = ::send(slow, head.data() + i, 1, MSG_NOSIGNAL) != 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pollfd p{slow, POLLIN, 0};
        cut = cut || ::poll(&p, 1, 0) == 1; // the end of the stream (or a reset) is readable
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(cut);
    EXPECT_GE(took, std::chrono::milliseconds(800));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_EQ(ReadToClose(slow).find("200 OK"), std::string::npos);
    // A client that sends its head at once is served as ever.
    EXPECT_EQ(pagereader::SupplyText(Body(Exchange(server.port(), "/search?p=%22quick%22"))),
              std::to_string(m.pages("quick")));
}

TEST(HeadDeadlines, ShutsDownOnlyTheOverdue) {
    int late[2], settled[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, late), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, settled), 0);
    {
        HeadDeadlines deadlines(std::chrono::milliseconds(200));
        deadlines.opened(&late, late[0]);
        deadlines.opened(&settled, settled[0]);
        deadlines.settled(&settled);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    char c;
    EXPECT_EQ(::recv(late[1], &c, 1, MSG_DONTWAIT), 0); // the end of the stream
    EXPECT_EQ(::recv(settled[1], &c, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
    for (int fd : {late[0], late[1], settled[0], settled[1]})
        ::close(fd);
}

TEST(MarketServer, ServesOtherClientsWhileOneDawdles) {
    Market m;
    RunningServer server(m);
    // The first client connects and sends half a request; the rest must be served meanwhile.
    int slow = Connect(server.port());
    ASSERT_GE(slow, 0);
    Send(slow, "GET /search?p=%22slow%22 HTTP/1.1\r\n");
    std::vector<std::future<std::string>> answers;
    for (int i = 0; i < 8; ++i)
        answers.push_back(std::async(std::launch::async, [&server, i] {
            return Exchange(server.port(), "/search?p=%22term+" + std::to_string(i) + "%22");
        }));
    for (int i = 0; i < 8; ++i) {
        const std::string body = Body(answers[i].get());
        EXPECT_EQ(pagereader::SupplyText(body),
                  std::to_string(m.pages("term " + std::to_string(i))));
    }
    Send(slow, "Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(pagereader::SupplyText(Body(ReadToClose(slow))), std::to_string(m.pages("slow")));
}

// --max-suggestions bounds the page; the log names the seed and what was left out.
TEST(MarketProgram, BoundsSuggestionPagesAndLogsWhatIsLeftOut) {
    const std::string keywords = ::testing::TempDir() + "/market_bounded.csv";
    {
        std::ofstream out(keywords);
        out << "Keyword,Volume\n";
        for (int i = 1; i <= 40; ++i)
            out << "learn topic " << i << "," << i * 10 << "\n";
    }
    MarketProcess market(
        {"--port", "0", "--delay-ms", "0", "--keywords", keywords, "--max-suggestions", "3"});
    ASSERT_GT(market.port(), 0) << market.output();
    const auto rows = pagereader::SuggestionRows(Body(
        Exchange(market.port(), "/d/searchinventory/suggestion/?term=learn&mkt=us&lang=en_US")));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"400", "learn topic 40"}, {"390", "learn topic 39"}, {"380", "learn topic 38"}};
    EXPECT_EQ(rows, expected);
    const std::string log =
        "corvendi-market: \"learn\": listed the 3 most searched of 40 matching terms, 37 left "
        "out (--max-suggestions)\n";
    EXPECT_NE(market.output(log, 10'000).find(log), std::string::npos) << market.output();
}

// The real program: reports each list in one line after the port line, starts despite bad lines,
// and gives the same figures on every start.
TEST(MarketProgram, StartsDespiteBadLinesAndIsDeterministic) {
    const std::string dir = ::testing::TempDir();
    const std::string keywords = dir + "/market_keywords.csv";
    std::ofstream(keywords)
        << "term,searches\nlearn guitar,500\nbroken line\nlearn guitar fast,x\nguitar learn,70\n";

    std::string pages[2];
    for (std::string& page : pages) {
        MarketProcess market({"--port", "0", "--delay-ms", "0", "--keywords", keywords});
        // The first line names the port, even with list reports on the same channel.
        ASSERT_EQ(market.output().rfind("corvendi-market listening on 127.0.0.1:", 0), 0u)
            << market.output();
        ASSERT_GT(market.port(), 0) << market.output();
        // One report line for the list, its skipped lines grouped by reason.
        const std::string report = keywords + ": UTF-8, \",\", term \"term\", searches "
                                              "\"searches\": 2 terms; skipped 2 (too few fields: "
                                              "line 3; figure does not read: line 4)\n";
        EXPECT_NE(market.output(report, 10'000).find(report), std::string::npos) << market.output();
        page =
            Body(Exchange(market.port(),
                          "/d/searchinventory/suggestion/?term=learn%20guitar&mkt=us&lang=en_US")) +
            Body(Exchange(market.port(), "/search?p=%22guitar+learn%22"));
    }
    const auto rows = pagereader::SuggestionRows(pages[0]);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"500", "learn guitar"}));
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"70", "guitar learn"}));
    // The month line may change between starts only at a month's turn, which a test cannot fix.
    EXPECT_EQ(pagereader::SuggestionRows(pages[1]), rows);
    EXPECT_EQ(pagereader::SupplyText(pages[0]), pagereader::SupplyText(pages[1]));
}

// Options the program refuses, each with its reason, before it listens anywhere.
TEST(MarketProgram, RefusesBadOptionValues) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--idle-exit", "-1"},
                                                    {"--idle-exit", "soon"},
                                                    {"--max-connections", "0"},
                                                    {"--port", "70000"},
                                                    {"--delay-ms", "x"},
                                                    {"--bogus"}}) {
        MarketProcess market(options);
        EXPECT_EQ(market.port(), 0) << options[0];
        const int status = market.waitForExit(10'000);
        ASSERT_TRUE(WIFEXITED(status)) << options[0];
        EXPECT_EQ(WEXITSTATUS(status), 2) << options[0];
        EXPECT_NE(market.output().find(options[0]), std::string::npos) << market.output();
    }
}

// A planner export (UTF-16, title lines, ranges), a search-console query export and a semicolon
// file with page counts, given together: the suggestion page for "learn guitar" lists their
// matching terms with their figures, most searched first, and the search page for a term of the
// third file states its page count.
TEST(MarketProgram, ServesTheThreeKindsOfExportTogether) {
    MarketProcess market({"--port", "0", "--delay-ms", "0", "--keywords",
                          FixturePath("planner-utf16.csv"), "--keywords",
                          FixturePath("search-console-queries.csv"), "--keywords",
                          FixturePath("semicolon-bom-pages.csv")});
    const int port = market.port();
    ASSERT_GT(port, 0) << market.output();
    const std::string& output = market.output("4 terms; skipped 1 (total line: line 6)", 10'000);
    for (const char* line : {"planner-utf16.csv: UTF-16 LE, tab, term \"Keyword\"",
                             "search-console-queries.csv: UTF-8, \",\", term \"Top queries\"",
                             "semicolon-bom-pages.csv: UTF-8 with BOM, \";\", term \"Keyword\""})
        EXPECT_NE(output.find(line), std::string::npos) << output;

    const auto rows = pagereader::SuggestionRows(Body(
        Exchange(port, "/d/searchinventory/suggestion/?term=learn%20guitar&mkt=us&lang=en_US")));
    EXPECT_EQ(rows, exportfixtures::LearnGuitarRows());
    EXPECT_EQ(pagereader::SupplyText(Body(Exchange(port, "/search?p=%22learn+guitar+theory%22"))),
              "45600000");
    EXPECT_EQ(
        pagereader::SupplyText(Body(Exchange(port, "/search?p=%22learn+guitar+in+30+days%22"))),
        "2340000");
    // A non-ASCII topic comes back as the program sends it, its UTF-8 bytes unencoded.
    const auto spanish = pagereader::SuggestionRows(Body(Exchange(
        port,
        "/d/searchinventory/suggestion/?term=guitar%20en%20espa\xC3\xB1ol&mkt=us&lang=en_US")));
    using Row = std::pair<std::string, std::string>;
    EXPECT_EQ(spanish, (std::vector<Row>{{"1204", "learn guitar en espa\xC3\xB1ol"}}));
}

// A file that cannot be used stops the start with an error naming it, never an empty market.
TEST(MarketProgram, RefusesToStartOnAFileItCannotUse) {
    const std::string dir = ::testing::TempDir();
    const std::string noColumn = dir + "/market_no_column.csv";
    std::ofstream(noColumn) << "Keyword,Clicks\nlearn guitar,5\n";
    const std::string missing = dir + "/market_missing.csv";
    std::remove(missing.c_str());
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--keywords", missing}, missing + ": cannot be opened"},
        {{"--keywords", FixturePath("search-console-queries.csv"), "--supply", noColumn},
         noColumn + ": the header on line 1 names the term column \"Keyword\" but no pages"},
        {{"--supply", dir}, dir + ": is a folder"},
    };
    for (const auto& [lists, message] : cases) {
        std::vector<std::string> options = {"--port", "0", "--delay-ms", "0"};
        options.insert(options.end(), lists.begin(), lists.end());
        MarketProcess market(options);
        EXPECT_EQ(market.port(), 0) << market.output();
        const int status = market.waitForExit(10'000);
        ASSERT_TRUE(WIFEXITED(status)) << message;
        EXPECT_EQ(WEXITSTATUS(status), 1) << message;
        const std::string& output = market.output("\x01never printed\x01", 5'000); // all of it
        EXPECT_NE(output.find("corvendi-market: " + message), std::string::npos) << output;
    }
}
