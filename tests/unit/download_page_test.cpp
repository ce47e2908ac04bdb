/*
 * Exercises SplitPageUrl and DownloadPage against a local RawHttpServer. SplitPageUrl splits an
 * http URL into host, port and request target; the server queues raw replies and records each
 * request's exact bytes. DownloadPage appends the body to the QByteArray it is given and returns a
 * DownloadOutcome with the library's code, the HTTP status and the body byte count. The cases pin
 * down that the body is kept whatever the status and redirects are not followed. A broken or
 * stalled transfer keeps what arrived, the body stops at a size bound, and environment proxies are
 * not used. Limits live in the shared CurrentDownloadLimits, saved and restored by LimitsScope.
 * LogCapture checks the logged outcome.
 */
#include "research/DownloadPage.h"

#include "support/RawHttpServer.h"

#include <QLoggingCategory>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using Reply = RawHttpServer::RawReply;
using Clock = std::chrono::steady_clock;

// The header lines that follow Host in every request, ending with the blank line that closes the
// head. No body is ever sent.
const std::string kHeaderTail = "Accept: text/html, */*\r\n"
                                "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                "\r\n";

// Builds from the size rather than a C string, so embedded NUL bytes survive; the binary body case
// depends on this.
QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Shortened limits for one test; the defaults come back afterwards.
class LimitsScope {
public:
    // Copies the whole limits struct on entry, so a test may change any field of
    // CurrentDownloadLimits directly.
    LimitsScope() : saved_(CurrentDownloadLimits()) {}
    // The destructor also runs when an ASSERT leaves the test early, so later tests always see the
    // saved limits.
    ~LimitsScope() { CurrentDownloadLimits() = saved_; }

private:
    // The limits as they were before the test changed them.
    DownloadLimits saved_;
};

// A loopback port on which nothing listens.
int ClosedPort() {
    // The address is zero-initialized, so port 0 asks the system for a free port. getsockname
    // reads which one was given, and closing the socket leaves nothing listening there. The calls'
    // results are not checked.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

// Traced cases: '#' ends the target, so "%22c# tutorial%22" keeps "/search?p=%22c". The scheme
// matches in any case while the host keeps its case. No path, or a query alone, gets "/", and an
// empty port means 80. Bytes above 127 pass through unchanged, while CR and LF become %0D%0A so
// they cannot break the request line. Only http is accepted, and the port must be digits within
// 65535.
TEST(SplitPageUrlTest, HostPortAndTarget) {
    struct Case {
        QByteArray url;
        bool valid;
        QByteArray host;
        int port;
        QByteArray target;
    };
    const Case cases[] = {
        {"http://search.example/search?p=%22foo+bar%22", true, "search.example", 80,
         "/search?p=%22foo+bar%22"},
        {"http://host:8080/a?b=c&d=e", true, "host", 8080, "/a?b=c&d=e"},
        {"http://host/search?p=%22c# tutorial%22", true, "host", 80, "/search?p=%22c"},
        {"HTTP://Host/x", true, "Host", 80, "/x"},
        {"http://host", true, "host", 80, "/"},
        {"http://host:/x", true, "host", 80, "/x"},
        {"http://host?q=1", true, "host", 80, "/?q=1"},
        {"http://host/caf\xe9 \xff", true, "host", 80, "/caf\xe9 \xff"},
        {"http://host/a\r\nX-Evil: 1", true, "host", 80, "/a%0D%0AX-Evil: 1"},
        {"https://host/x", false, "", 0, ""},
        {"ftp://host/x", false, "", 0, ""},
        {"http:///x", false, "", 0, ""},
        {"http://host:80a/x", false, "", 0, ""},
        {"http://host:70000/x", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        const PageAddress address = SplitPageUrl(c.url);
        EXPECT_EQ(address.valid, c.valid) << c.url.toStdString();
        // The remaining fields are compared only when both sides agree the URL is valid.
        if (!c.valid || !address.valid)
            continue;
        EXPECT_EQ(address.host, c.host) << c.url.toStdString();
        EXPECT_EQ(address.port, c.port) << c.url.toStdString();
        EXPECT_EQ(address.target, c.target) << c.url.toStdString();
    }
}

TEST(DownloadPageTest, RequestBytesAreExact) {
    struct Case {
        std::string urlTail; // after "http://127.0.0.1:<port>"
        std::string target;  // as it must appear on the wire
    };
    // Targets go out exactly as written: escapes stay as given, even the malformed "%zz", and dot
    // segments are not resolved.
    const Case cases[] = {
        {"/search?p=%22foo+bar%22", "/search?p=%22foo+bar%22"},
        {"/search?p=%22c# tutorial%22", "/search?p=%22c"},
        {"/d/searchinventory/suggestion/?term=a+b&c%20d&mkt=us&lang=en_US",
         "/d/searchinventory/suggestion/?term=a+b&c%20d&mkt=us&lang=en_US"},
        {"/search?p=%22caf\xe9\xff\x80%22", "/search?p=%22caf\xe9\xff\x80%22"},
        {"/a%2Fb/../c?x=%zz", "/a%2Fb/../c?x=%zz"},
    };
    for (const auto& c : cases) {
        // A fresh server per case, so requests() holds only this case's request.
        RawHttpServer server;
        server.enqueue(RawHttpServer::okResponse("page"));
        QByteArray page;
        // The Port argument does not decide where the request goes: the URL does.
        DownloadPage(Bytes(server.url(c.urlTail)), page, 80);
        EXPECT_EQ(page, "page") << c.urlTail;
        const auto requests = server.requests();
        // ASSERT ends the case before requests[0] could be read from an empty list.
        ASSERT_EQ(requests.size(), 1u) << c.urlTail;
        // The URL names a port; the Host header carries the host name alone.
        EXPECT_EQ(requests[0], "GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kHeaderTail)
            << c.urlTail;
    }
}

TEST(DownloadPageTest, HostHeaderNamesTheHostOnly) {
    RawHttpServer server;
    server.enqueue(RawHttpServer::okResponse("x"));
    QByteArray page;
    // The Port argument differs from the URL's port here too; only the URL's port is used.
    DownloadPage(Bytes("http://localhost:" + std::to_string(server.port()) + "/p"), page, 1234);
    // localhost may resolve to ::1 first; the client then falls back to 127.0.0.1.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "GET /p HTTP/1.1\r\nHost: localhost\r\n" + kHeaderTail);
    EXPECT_EQ(page, "x");
}

TEST(DownloadPageTest, BodyKeptWhateverTheStatus) {
    struct Case {
        const char* name;
        std::string answer;
        QByteArray expected;
    };
    // Among the cases, chunked bodies are joined without their chunk sizes and a trailer is
    // dropped. A body read until close is kept whole, a gzip body is not decoded, and an interim
    // 100 answer is skipped in favour of the final one.
    const Case cases[] = {
        {"200 with length", RawHttpServer::okResponse("<html>of about 3 for x</html>"),
         "<html>of about 3 for x</html>"},
        {"404 page", RawHttpServer::response("HTTP/1.1 404 Not Found", "no such page"),
         "no such page"},
        {"500 page", RawHttpServer::response("HTTP/1.1 500 Oops", "server broke"), "server broke"},
        {"302 not followed",
         RawHttpServer::response("HTTP/1.1 302 Found", "moved body", "Location: /elsewhere\r\n"),
         "moved body"},
        {"200 with Location",
         RawHttpServer::response("HTTP/1.1 200 OK", "here", "Location: /x\r\n"), "here"},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n",
         "hello, world"},
        {"until close", "HTTP/1.1 200 OK\r\n\r\nread to the end", "read to the end"},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\n\r\nold server", "old server"},
        {"gzip is not undone",
         RawHttpServer::response("HTTP/1.1 200 OK", "\x1f\x8b raw", "Content-Encoding: gzip\r\n"),
         "\x1f\x8b raw"},
        {"binary bytes", RawHttpServer::okResponse(std::string("a\0b\xff", 4)),
         QByteArray("a\0b\xff", 4)},
        {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", "ok"},
        {"interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok"},
        {"chunked with trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n"
         "X-Sum: abc def\r\n\r\n",
         "ok"},
    };
    for (const auto& c : cases) {
        RawHttpServer server;
        server.enqueue(c.answer);
        // A followed redirect would show as a second request.
        server.setHandler([](const std::string&) { return RawHttpServer::okResponse("followed"); });
        QByteArray page;
        DownloadPage(Bytes(server.url("/page")), page, 80);
        EXPECT_EQ(page, c.expected) << c.name;
        EXPECT_EQ(server.requestCount(), 1u) << c.name;
    }
}

// A status code that is not exactly three digits after a single blank gives an empty page. It also
// gives exactly one request, with no retry.
TEST(DownloadPageTest, StatusCodeThatIsNotANumberGivesNothing) {
    const std::string answers[] = {
        "HTTP/1.1 abc OK\r\nContent-Length: 4\r\n\r\nbody",
        "HTTP/1.1 2x0 OK\r\nContent-Length: 4\r\n\r\nbody",
        "HTTP/1.1 200x OK\r\nContent-Length: 4\r\n\r\nbody",
        "HTTP/1.1  200 OK\r\nContent-Length: 4\r\n\r\nbody",
        "HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody",
        "garbage\r\n\r\nbody",
    };
    for (const auto& answer : answers) {
        RawHttpServer server;
        server.enqueue(answer);
        QByteArray page;
        DownloadPage(Bytes(server.url("/")), page, 80);
        EXPECT_EQ(page, "") << answer;
        EXPECT_EQ(server.requestCount(), 1u) << answer;
    }
}

// From the cases, partThenClose sends the first n bytes of a reply and then closes. whole.size() -
// 10 drops the last ten of twenty body bytes. The chunked reply announces 0x10 = 16 bytes but only
// "abc" arrives, so "helloabc" is kept. A close before the body ends gives nothing.
TEST(DownloadPageTest, BrokenConnectionKeepsWhatArrived) {
    const std::string whole = RawHttpServer::okResponse("0123456789abcdefghij");
    const std::string chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n10\r\nabc";
    struct Case {
        const char* name;
        Reply reply;
        QByteArray expected;
    };
    const Case cases[] = {
        {"length announced", Reply::partThenClose(whole, whole.size() - 10), "0123456789"},
        {"chunked", Reply::partThenClose(chunked, chunked.size()), "helloabc"},
        {"closed before status", Reply::partThenClose(whole, 0), ""},
        {"closed inside headers", Reply::partThenClose(whole, 10), ""},
    };
    for (const auto& c : cases) {
        RawHttpServer server;
        server.enqueue(c.reply);
        QByteArray page;
        DownloadPage(Bytes(server.url("/")), page, 80);
        EXPECT_EQ(page, c.expected) << c.name;
    }
}

// With a one-second stall limit and a minute for the whole download, only the stall limit can end
// these cases; fifteen seconds is a loose upper bound. What arrived before the silence, "part", is
// kept.
TEST(DownloadPageTest, StalledServerEndsByTimeOut) {
    LimitsScope limits;
    CurrentDownloadLimits().stallTimeout = std::chrono::milliseconds(1000);
    CurrentDownloadLimits().totalTimeout = std::chrono::milliseconds(60'000);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart";
    struct Case {
        const char* name;
        Reply reply;
        QByteArray expected;
    };
    const Case cases[] = {
        {"silent after request", Reply::stall(), ""},
        {"silent inside body", Reply::stall(head), "part"},
    };
    for (const auto& c : cases) {
        RawHttpServer server;
        server.enqueue(c.reply);
        QByteArray page;
        const auto start = Clock::now();
        DownloadPage(Bytes(server.url("/")), page, 80);
        const auto took = Clock::now() - start;
        EXPECT_EQ(page, c.expected) << c.name;
        EXPECT_LT(took, std::chrono::seconds(15)) << c.name;
    }
}

// Here the whole-download limit is the one that ends the transfer, as the stall limit is set far
// beyond it.
TEST(DownloadPageTest, WholeDownloadEndsByTotalTimeOut) {
    LimitsScope limits;
    CurrentDownloadLimits().stallTimeout = std::chrono::milliseconds(60'000);
    CurrentDownloadLimits().totalTimeout = std::chrono::milliseconds(800);
    RawHttpServer server;
    server.enqueue(Reply::stall("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst"));
    QByteArray page;
    const auto start = Clock::now();
    DownloadPage(Bytes(server.url("/")), page, 80);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(page, "first");
}

// The body of about 3 MB is built from numbers and commas, so a wrong cut position shows in the
// text. It is sent with Content-Length, read until close, and chunked. Each must yield exactly the
// first 1000 bytes.
TEST(DownloadPageTest, OversizedBodyIsCutAtTheBound) {
    LimitsScope limits;
    CurrentDownloadLimits().maxBodyBytes = 1000;
    std::string body;
    for (int i = 0; body.size() < 3'000'000; ++i)
        body += std::to_string(i) + ",";
    const std::string answers[] = {
        RawHttpServer::okResponse(body),
        "HTTP/1.1 200 OK\r\n\r\n" + body,
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
            [&] {
                std::string chunks;
                for (std::size_t at = 0; at < body.size(); at += 700) {
                    const std::string part = body.substr(at, 700);
                    char size[16];
                    // Chunk sizes are hexadecimal in chunked encoding. The last chunk may be
                    // shorter than 700.
                    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                    chunks += size + part + "\r\n";
                }
                return chunks + "0\r\n\r\n";
            }(),
    };
    for (const auto& answer : answers) {
        RawHttpServer server;
        server.enqueue(answer);
        QByteArray page;
        DownloadPage(Bytes(server.url("/")), page, 80);
        EXPECT_EQ(page, Bytes(body.substr(0, 1000)));
    }
}

// A refused connection, an unparsable URL and an https URL all append nothing; page starts empty
// and stays so.
TEST(DownloadPageTest, NothingWhenNoAnswerComes) {
    QByteArray page;
    DownloadPage(Bytes("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"), page, 80);
    EXPECT_EQ(page, "");
    DownloadPage("not a url", page, 80);
    EXPECT_EQ(page, "");
    DownloadPage("https://127.0.0.1/x", page, 80);
    EXPECT_EQ(page, "");
}

TEST(DownloadPageTest, ProxySettingsOfTheEnvironmentAreIgnored) {
    RawHttpServer proxy;
    proxy.setHandler([](const std::string&) { return RawHttpServer::okResponse("via proxy"); });
    RawHttpServer server;
    server.enqueue(RawHttpServer::okResponse("direct"));

    const char* names[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    // The environment's own values are kept so they can be put back, and the test leaves the
    // process as it found it.
    std::optional<std::string> saved[4];
    for (int i = 0; i < 4; ++i) {
        if (const char* value = std::getenv(names[i]))
            saved[i] = value;
        setenv(names[i], proxy.url("/").c_str(), 1);
    }
    // With the exclusion lists unset, a direct connection can only come from the proxy settings
    // being ignored.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");

    QByteArray page;
    DownloadPage(Bytes(server.url("/direct")), page, 80);

    // Restored before the checks, so a failed EXPECT cannot leave the proxy variables set.
    for (int i = 0; i < 4; ++i) {
        if (saved[i]) {
            setenv(names[i], saved[i]->c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
    EXPECT_EQ(page, "direct");
    EXPECT_EQ(proxy.requestCount(), 0u);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(DownloadPageTest, BodyIsAppendedToTheStream) {
    RawHttpServer server;
    server.enqueue(RawHttpServer::okResponse("more"));
    // Existing content stays in front of the downloaded body.
    QByteArray page = "held ";
    DownloadPage(Bytes(server.url("/")), page, 80);
    EXPECT_EQ(page, "held more");
}

// Collects what is logged while it lives; the logging rules come back afterwards.
class LogCapture {
public:
    // A Qt message handler is a plain function pointer, so the lambda cannot capture this. It
    // reaches the list through the static lines_ instead, which allows one capture at a time.
    explicit LogCapture(const QString& rules) {
        QLoggingCategory::setFilterRules(rules);
        lines_ = &lines;
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& message) {
                lines_->append(QString::fromLatin1(context.category) + ": " + message);
            });
    }
    // Puts back the previous handler and clears the filter rules this capture set.
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        lines_ = nullptr;
    }
    QStringList lines;

private:
    // Points at the live capture's lines while one exists; null otherwise.
    static inline QStringList* lines_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

// The four queued replies are used in order by the downloads below: a page, an error page, an
// unreadable status line and a broken transfer.
TEST(DownloadPageTest, TellsHowTheDownloadEnded) {
    RawHttpServer server;
    server.enqueue(RawHttpServer::okResponse("page"));
    server.enqueue(RawHttpServer::response("HTTP/1.1 404 Not Found", "missing"));
    server.enqueue("HTTP/1.1 abc Broken\r\nContent-Length: 4\r\n\r\nbody");
    // The close comes 42 bytes in, after the headers of this reply, so part of the body arrives.
    server.enqueue(Reply::partThenClose(RawHttpServer::okResponse("0123456789"), 42));

    struct Case {
        const char* what;
        int curlCode;
        long httpStatus;
        qint64 bodyBytes;
    } cases[] = {
        {"a page", CURLE_OK, 200, 4},
        {"an error page", CURLE_OK, 404, 7},
    };
    for (const Case& c : cases) {
        QByteArray page;
        const DownloadOutcome outcome = DownloadPage(Bytes(server.url("/")), page, 80);
        EXPECT_EQ(outcome.curlCode, c.curlCode) << c.what;
        EXPECT_EQ(outcome.httpStatus, c.httpStatus) << c.what;
        EXPECT_EQ(outcome.bodyBytes, c.bodyBytes) << c.what;
        EXPECT_EQ(page.size(), c.bodyBytes) << c.what;
    }

    QByteArray page;
    const DownloadOutcome unreadable = DownloadPage(Bytes(server.url("/")), page, 80);
    // A status line that does not read gives a failing code and no body.
    EXPECT_NE(unreadable.curlCode, CURLE_OK); // which error depends on where the library stops
    EXPECT_EQ(unreadable.bodyBytes, 0);
    EXPECT_EQ(page, "");

    const DownloadOutcome broken = DownloadPage(Bytes(server.url("/")), page, 80);
    // page is still empty from the unreadable case, so its size equals the bytes this download
    // appended.
    EXPECT_EQ(broken.curlCode, CURLE_PARTIAL_FILE);
    EXPECT_EQ(broken.httpStatus, 200);
    EXPECT_EQ(broken.bodyBytes, page.size());

    const DownloadOutcome refused =
        DownloadPage(Bytes("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"), page, 80);
    EXPECT_EQ(refused.curlCode, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(refused.httpStatus, 0);
    // An unparsable URL reports -1, a value no library code uses, since no transfer is attempted.
    EXPECT_EQ(DownloadPage("not a url", page, 80).curlCode, -1);
}

// With no rules, nothing is logged. With the corvendi categories enabled, each download logs one
// line with the URL, the library's code and text, the HTTP status and the body size. "missing" is
// 7 bytes.
TEST(DownloadPageTest, OutcomesAreLoggedOnlyWhenTheRulesAskForThem) {
    RawHttpServer server;
    server.setHandler([](const std::string&) {
        return RawHttpServer::response("HTTP/1.1 404 Not Found", "missing");
    });
    const QByteArray url = Bytes(server.url("/search?p=x"));
    QByteArray page;
    {
        LogCapture log{QString()};
        DownloadPage(url, page, 80);
        EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
    }
    {
        LogCapture log(QStringLiteral("corvendi.*=true"));
        DownloadPage(url, page, 80);
        ASSERT_EQ(log.lines.size(), 1);
        const QString line = log.lines.first();
        EXPECT_TRUE(line.startsWith("corvendi.download: GET " + QString::fromLatin1(url)))
            << line.toStdString();
        EXPECT_TRUE(line.contains("curl 0 (No error)")) << line.toStdString();
        EXPECT_TRUE(line.contains("HTTP 404")) << line.toStdString();
        EXPECT_TRUE(line.contains("7 body bytes")) << line.toStdString();
    }
}

} // namespace
