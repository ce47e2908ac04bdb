/*
 * Tests LookupSupply against a RawHttpServer on loopback. Each test queues a reply or sets a
 * handler, then calls LookupSupply through a FakeResearchHost. The checks cover the Supply text
 * returned, the exact request the server received, the status texts shown and how often the host
 * was pumped. SearchServiceScope swaps the shared search host in and restores it when the test's
 * scope ends, so no test leaks its address to the next.
 */
#include "research/SupplyLookup.h"

#include "dataservice/ServiceHosts.h"
#include "support/FakeResearchHost.h"
#include "support/RawHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every request ends with these two header lines and a blank line; the target test compares the
// whole request text byte for byte.
const std::string kHeaderTail = "Accept: text/html, */*\r\n"
                                "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                "\r\n";

// Points the search service at a loopback server for one test.
class SearchServiceScope {
public:
    // Keeps the previous search host and restores it in the destructor, which also runs when a
    // failed ASSERT returns from the test early.
    explicit SearchServiceScope(const RawHttpServer& server)
        : saved_(CurrentServiceHosts().search) {
        CurrentServiceHosts().search = QByteArray::fromStdString(server.hostPort());
    }
    ~SearchServiceScope() { CurrentServiceHosts().search = saved_; }

private:
    QByteArray saved_;
};

std::string Page(const std::string& around) {
    // The given text is placed after "Results 1 - 10 " inside a small HTML page, so the lookup has
    // to find its marker amid other text.
    return "<html><body>Results 1 - 10 " + around + "\n<p>more</p></body></html>";
}

TEST(LookupSupplyTest, ReadsTheCountAfterOfAbout) {
    struct Case {
        std::string page;
        QByteArray supply;
    };
    // The lookup finds the first "of about" in any letter case and takes the text up to "for".
    // That "for" must end within 100 characters of the marker's start. Commas, full stops and
    // blanks are then dropped. With 87 ones, "for" ends exactly at the 100th character and the
    // ones are kept; one more pushes the "r" out. No marker gives "?", while a missing "for" or an
    // empty count gives "0".
    const Case cases[] = {
        {Page("of about 1,230,000 for <b>foo bar</b>"), "1230000"},
        {Page("of about 3 for <b>foo bar</b>"), "3"},
        {Page("of about 1.230.000 for foo"), "1230000"},
        {Page("of about for foo"), "0"},
        {Page("of about 12 million pages for foo"), "12millionpages"},
        {Page("of 12 for <b>foo bar</b>"), "?"},
        {"", "?"},
        // Read in any letter case.
        {Page("OF ABOUT 1,230,000 FOR <b>foo bar</b>"), "1230000"},
        {Page("Of About 42 For foo"), "42"},
        // The first marker counts, whatever it belongs to.
        {"<p>tell me of about anything</p>" + std::string(120, '.') + Page("of about 7 for foo"),
         "0"},
        {"stories of about 5 ducks for kids; of about 9 for foo", "5ducks"},
        // "for" must lie wholly inside the 100 characters that begin at the marker.
        {"of about " + std::string(87, '1') + " for", std::string(87, '1').c_str()}, // 98..100
        {"of about " + std::string(88, '1') + " for", "0"}, // "fo" inside, "r" outside
        {"of about " + std::string(89, '1') + " for", "0"},
        {"of about" + std::string(1, 'x') + "for", "0"}, // F = 10: nothing taken
        {"of aboutfor 3", "0"},                          // F = 9
        {"of about 3 for", "3"},                         // page ends right there
        {"of about 3", "0"},                             // no "for"
        {"of about", "0"},
        {"of  about 3 for x", "?"}, // two blanks: no marker
        {"of about\t1\xa0"
         "2 for x",
         "\t1\xa0"
         "2"}, // only , . and blank go
    };
    for (const auto& c : cases) {
        // A new server per case keeps each case's request count at one.
        RawHttpServer server;
        SearchServiceScope scope(server);
        server.enqueue(RawHttpServer::okResponse(c.page));
        FakeResearchHost host;
        EXPECT_EQ(LookupSupply(host, "foo bar"), c.supply) << c.page;
        EXPECT_EQ(server.requestCount(), 1u);
        // Three pumps per lookup: before the download, after it and at the end, as the pump test
        // further down traces.
        EXPECT_EQ(host.pumpCount, 3) << c.page;
    }
}

TEST(LookupSupplyTest, RequestTargetAndStatusText) {
    struct Case {
        QByteArray topic;
        std::string target;
    };
    // The topic is sent between "%22" marks with each blank as "+". Other bytes, including "+",
    // "&" and 0xE9, go as they are. A "#" starts a fragment, so nothing after it reaches the
    // server.
    const Case cases[] = {
        {"foo bar", "/search?p=%22foo+bar%22"},
        {"c++ & more", "/search?p=%22c+++&+more%22"},
        {" padded ", "/search?p=%22+padded+%22"},
        {"c# tutorial", "/search?p=%22c"},
        {"caf\xe9 cr\xe8me", "/search?p=%22caf\xe9+cr\xe8me%22"},
        {"Foo  Bar", "/search?p=%22Foo++Bar%22"},
    };
    for (const auto& c : cases) {
        RawHttpServer server;
        SearchServiceScope scope(server);
        server.enqueue(RawHttpServer::okResponse("of about 5 for x"));
        FakeResearchHost host;
        EXPECT_EQ(LookupSupply(host, c.topic), "5") << c.target;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u) << c.target;
        EXPECT_EQ(requests[0],
                  "GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kHeaderTail);
        ASSERT_EQ(host.statusTexts.size(), 1u);
        // The one status text shown is the topic itself.
        EXPECT_EQ(host.statusTexts[0], c.topic);
    }
}

TEST(LookupSupplyTest, EmptyTopicMakesNoRequest) {
    RawHttpServer server;
    SearchServiceScope scope(server);
    server.setHandler(
        [](const std::string&) { return RawHttpServer::okResponse("of about 5 for"); });
    FakeResearchHost host;
    // An empty topic returns an empty Supply at once, with one pump, an empty status text and no
    // request.
    EXPECT_EQ(LookupSupply(host, ""), "");
    EXPECT_EQ(host.pumpCount, 1);
    ASSERT_EQ(host.statusTexts.size(), 1u);
    EXPECT_EQ(host.statusTexts[0], "");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(LookupSupplyTest, PumpsBeforeAndAfterTheDownloadAndAtTheEnd) {
    RawHttpServer server;
    SearchServiceScope scope(server);
    server.setHandler(
        [](const std::string&) { return RawHttpServer::okResponse("of about 5 for"); });
    FakeResearchHost host;
    std::vector<std::size_t> requestsSeenAtPump;
    // Records the server's request count at each pump: 0 before the download, 1 after it and 1 at
    // the end.
    host.onPump = [&] { requestsSeenAtPump.push_back(server.requestCount()); };
    EXPECT_EQ(LookupSupply(host, "foo"), "5");
    EXPECT_EQ(requestsSeenAtPump, (std::vector<std::size_t>{0, 1, 1}));
}

TEST(LookupSupplyTest, FailedDownloadGivesQuestionMark) {
    std::string hostPort;
    {
        RawHttpServer gone;
        hostPort = gone.hostPort();
    }
    const QByteArray saved = CurrentServiceHosts().search;
    CurrentServiceHosts().search = QByteArray::fromStdString(hostPort);
    FakeResearchHost host;
    const QByteArray supply = LookupSupply(host, "foo");
    // Restored by hand, since this test uses no SearchServiceScope.
    CurrentServiceHosts().search = saved;
    EXPECT_EQ(supply, "?");
    // A failed download still pumps three times and gives "?", the same word as a page with no
    // marker.
    EXPECT_EQ(host.pumpCount, 3);
}

TEST(LookupSupplyTest, ErrorPageWithMarkerIsRead) {
    RawHttpServer server;
    SearchServiceScope scope(server);
    // The status line is not checked: a 503 page that holds the marker is read like any other.
    server.enqueue(RawHttpServer::response("HTTP/1.1 503 Busy", "of about 77 for x"));
    FakeResearchHost host;
    EXPECT_EQ(LookupSupply(host, "foo"), "77");
}

} // namespace
