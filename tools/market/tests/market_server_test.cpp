/*
 * Runs MarketServer in-process on a free port through RunningServer and talks to it over real
 * sockets. Requests are sent the way the program's client sends them, and answers are read back
 * with the program's own pagereader, so the two sides are checked against each other. The last
 * test instead forks the built corvendi-market binary. It checks the order of its output, the
 * reports of bad list lines, and that two starts give the same pages.
 */
#include "Market.h"
#include "MarketHttp.h"
#include "MarketServer.h"
#include "PageReader.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

using namespace market;

namespace {

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A ten-second receive time-out makes a silent server fail the test instead of hanging it.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Send(int fd, const std::string& bytes) {
    // A single send is expected to take the whole request; the ASSERT only returns from Send, so
    // callers keep going on failure.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

// The server closes every connection after one answer, so end of stream marks the end of the
// reply.
std::string ReadToClose(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// The whole answer to one request, as the program's client sends it.
std::string Exchange(int port, const std::string& target) {
    // A failed connect yields an empty answer, which the callers' prefix checks then reject.
    int fd = Connect(port);
    if (fd < 0)
        return {};
    // The same request line and headers the program's client sends, so parsing is tested against
    // what really arrives.
    Send(fd, "GET " + target +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html, */*\r\n"
                 "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n");
    return ReadToClose(fd);
}

std::string Body(const std::string& answer) {
    // Everything after the first blank line; an answer without one gives an empty body.
    std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// Starts listening in the constructor and runs the server on its own thread. The destructor stops
// it and joins that thread before server_ is destroyed, so run never outlives the server it uses.
class RunningServer {
public:
    explicit RunningServer(const Market& market, int delayMs = 0)
        : server_(market, Options(delayMs)) {
        std::string error;
        listening_ = server_.listen(error);
        EXPECT_TRUE(listening_) << error;
        if (listening_)
            thread_ = std::thread([this] { server_.run(); });
    }
    ~RunningServer() {
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    int port() const { return server_.port(); }

private:
    static ServerOptions Options(int delayMs) {
        ServerOptions o;
        // Port 0 lets parallel test runs each take a free port; no delay keeps the tests quick.
        o.port = 0;
        o.delay = std::chrono::milliseconds(delayMs);
        o.readTimeout = std::chrono::milliseconds(5000);
        return o;
    }
    MarketServer server_;
    bool listening_ = false;
    std::thread thread_;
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
    // The phrase is echoed into HTML with "&" escaped, while the 8-bit byte stays raw.
    EXPECT_NE(Body(search).find("<b>tom &amp; j\xe9rry</b>"), std::string::npos);
}

TEST(MarketServer, RefusesBadRequestsWithSmallPages) {
    Market m;
    RunningServer server(m);
    EXPECT_EQ(Exchange(server.port(), "/elsewhere").rfind("HTTP/1.1 404 ", 0), 0u);
    // An unknown path gets 404, and a search without "p=" gets 400.
    EXPECT_EQ(Exchange(server.port(), "/search?q=x").rfind("HTTP/1.1 400 ", 0), 0u);

    // A request line that never ends within the limit is cut off with 414, a header block with 431.
    for (const auto& [prefix, status] :
         {std::pair<std::string, std::string>{"GET /search?p=", "414"},
          {"GET / HTTP/1.1\r\nX-Pad: ", "431"}}) {
        int fd = Connect(server.port());
        ASSERT_GE(fd, 0);
        // 20 KiB is past the 16 KiB head limit. The first prefix has no newline, so its request
        // line never ends (414); the second ends its request line early, so the headers are too
        // long (431).
        Send(fd, prefix + std::string(20 * 1024, 'a'));
        const std::string answer = ReadToClose(fd);
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + status + " ", 0), 0u) << answer.substr(0, 60);
        EXPECT_NE(answer.find("<html>"), std::string::npos);
    }
}

TEST(MarketServer, ServesOtherClientsWhileOneDawdles) {
    Market m;
    RunningServer server(m);
    // The first client connects and sends half a request; the rest must be served meanwhile.
    int slow = Connect(server.port());
    ASSERT_GE(slow, 0);
    // The slow request line has no blank line after it, so its connection thread stays blocked in
    // recv while the others are served.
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
    // Sent well within the slow client's deadline of three read time-outs (fifteen seconds here),
    // so it still gets its full answer.
    Send(slow, "Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(pagereader::SupplyText(Body(ReadToClose(slow))), std::to_string(m.pages("slow")));
}

// The real program: reports bad list lines by file and line, starts anyway, prints its port first,
// and gives the same figures on every start.
TEST(MarketProgram, StartsDespiteBadLinesAndIsDeterministic) {
    const std::string dir = ::testing::TempDir();
    const std::string keywords = dir + "/market_keywords.csv";
    std::ofstream(keywords)
        << "term,searches\nlearn guitar,500\nbroken line\nlearn guitar fast,x\nguitar learn,70\n";

    auto start = [&](pid_t& pid, int& out) {
        int pipeFd[2];
        ASSERT_EQ(::pipe(pipeFd), 0);
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(pipeFd[1], 1);
            ::dup2(pipeFd[1], 2);
            ::close(pipeFd[0]);
            ::execl(CORVENDI_BIN_DIR "/corvendi-market", "corvendi-market", "--port", "0",
                    "--delay-ms", "0", "--keywords", keywords.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFd[1]);
        out = pipeFd[0];
    };
    // Reads until Needle has arrived, for at most ten seconds.
    auto readUntil = [](int fd, std::string& text, const std::string& needle) {
        char c;
        while (text.find(needle) == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10'000) != 1 || ::read(fd, &c, 1) != 1)
                break;
            text.push_back(c);
        }
    };

    std::string pages[2];
    for (std::string& page : pages) {
        pid_t pid = -1;
        int out = -1;
        start(pid, out);
        std::string output;
        readUntil(out, output, "\n");
        // The first line names the port, even with list reports on the same channel.
        ASSERT_EQ(output.rfind("corvendi-market listening on 127.0.0.1:", 0), 0u) << output;
        // The port is the number after the last colon of the listening line.
        const int port = std::atoi(output.c_str() + output.rfind(':') + 1);
        ASSERT_GT(port, 0) << output;
        // The reports go to stderr after the port line, so the test waits for the later one before
        // checking both.
        readUntil(out, output, keywords + ":4: skipped");
        EXPECT_NE(output.find(keywords + ":3: skipped"), std::string::npos) << output;
        EXPECT_NE(output.find(keywords + ":4: skipped"), std::string::npos) << output;
        // Both pages of one run are joined, so one comparison covers suggestions and page counts
        // together.
        page = Body(Exchange(
                   port, "/d/searchinventory/suggestion/?term=learn%20guitar&mkt=us&lang=en_US")) +
               Body(Exchange(port, "/search?p=%22guitar+learn%22"));
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        ::close(out);
    }
    const auto rows = pagereader::SuggestionRows(pages[0]);
    ASSERT_EQ(rows.size(), 2u);
    // pagereader gives each row as (searches, term); only the two loaded terms holding both seed
    // words appear, most searched first.
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"500", "learn guitar"}));
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"70", "guitar learn"}));
    // The month line may change between starts only at a month's turn, which a test cannot fix.
    EXPECT_EQ(pagereader::SuggestionRows(pages[1]), rows);
    // The synthetic page count for a phrase must be the same in both processes.
    EXPECT_EQ(pagereader::SupplyText(pages[0]), pagereader::SupplyText(pages[1]));
}
