// The program's one HTTP transport, as the data service's requests use it: what goes out, what
// comes back, and how a failure reads. The page download's exact bytes are download_page_test's.
#include "dataservice/HttpTransport.h"
#include "dataservice/ServiceHosts.h"
#include "dataservice/ServiceRequest.h"

#include "support/RawHttpServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The service's own requests: the method, the path, the body as JSON, and no proxy from the
// environment even where one is set.
TEST(HttpTransport, ServiceRequestsGoOutWithTheirMethodAndBody) {
    RawHttpServer server;
    server.setHandler(
        [](const std::string&) { return RawHttpServer::okResponse("{\"ok\":true}"); });
    RawHttpServer proxy;
    proxy.setHandler([](const std::string&) { return RawHttpServer::okResponse("via proxy"); });
    setenv("http_proxy", proxy.url("/").c_str(), 1);
    const QByteArray host = Bytes(server.hostPort());
    const ServiceHosts hosts(host, host);
    struct Case {
        QByteArray method, path, body;
        std::string head;
    };
    const std::string hostLine = "Host: " + server.hostPort() + "\r\nAccept: */*\r\n";
    const Case cases[] = {
        {"GET", "/corvendi/status", {}, "GET /corvendi/status HTTP/1.1\r\n" + hostLine + "\r\n"},
        {"POST",
         "/corvendi/reload",
         {},
         "POST /corvendi/reload HTTP/1.1\r\n" + hostLine +
             "Content-Type: application/json\r\nContent-Length: 0\r\n\r\n"},
        {"PUT", "/corvendi/settings", "{\"a\":1}",
         "PUT /corvendi/settings HTTP/1.1\r\n" + hostLine +
             "Content-Type: application/json\r\nContent-Length: 7\r\n\r\n"},
        {"DELETE",
         "/corvendi/credentials/x",
         {},
         "DELETE /corvendi/credentials/x HTTP/1.1\r\n" + hostLine + "\r\n"},
    };
    std::size_t asked = 0;
    for (const Case& c : cases) {
        const ServiceReply reply = AskDataService(hosts, c.method, c.path, c.body);
        EXPECT_TRUE(reply.answered) << c.method.constData();
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "{\"ok\":true}");
        ASSERT_EQ(server.requestCount(), ++asked);
        EXPECT_EQ(server.requests().back(), c.head);
    }
    unsetenv("http_proxy");
    EXPECT_EQ(proxy.requestCount(), 0u);
}

// A failure names its reason; a body beyond the bound is cut there and the transfer ended; an
// answer whose status line does not read keeps no body.
TEST(HttpTransport, OutcomeOfFailuresAndBounds) {
    RawHttpServer server;
    server.enqueue(RawHttpServer::okResponse("0123456789"));
    server.enqueue("HTTP/1.1 2x0 OK\r\nContent-Length: 4\r\n\r\nbody");
    HttpRequest request;
    request.url = Bytes(server.url("/"));
    request.maxBodyBytes = 4;
    const HttpOutcome cut = SendHttpRequest(request);
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.body, "0123");
    EXPECT_EQ(cut.curlCode, CURLE_WRITE_ERROR);
    EXPECT_FALSE(cut.errorText.isEmpty());

    request.maxBodyBytes = 1024;
    const HttpOutcome unreadable = SendHttpRequest(request);
    EXPECT_NE(unreadable.curlCode, CURLE_OK);
    EXPECT_TRUE(unreadable.body.isEmpty());

    request.url = "http://127.0.0.1:1/";
    const HttpOutcome refused = SendHttpRequest(request);
    EXPECT_EQ(refused.curlCode, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.errorText.isEmpty());
    EXPECT_TRUE(refused.body.isEmpty());
}

} // namespace
