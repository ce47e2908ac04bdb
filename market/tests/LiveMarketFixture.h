#pragma once
// The real corvendi-market configured for live providers that are fakes on 127.0.0.1: a home of
// its own (configuration, credentials, cache, spending ledger, a runtime folder holding the Unix
// socket it serves, where its administrative paths answer), a keyword list for the suggestion
// pages, and the helpers that read what it answers.

#include "FakeProviderServer.h"
#include "MarketTestClient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace livemarket {

// The decoded value of Key in a request target's query ("" when absent).
inline std::string QueryValue(const std::string& target, const std::string& key) {
    const std::size_t question = target.find('?');
    if (question == std::string::npos)
        return {};
    const std::string query = "&" + target.substr(question + 1);
    const std::size_t at = query.find("&" + key + "=");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + key.size() + 2;
    const std::string raw = query.substr(start, query.find('&', start) - start);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
            out += ' ';
        } else if (raw[i] == '%' && i + 2 < raw.size()) {
            out += static_cast<char>(std::strtol(raw.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// The phrase of a SerpApi or Wikipedia request, without its quotes.
inline std::string AskedPhrase(const FakeProviderServer::Request& request) {
    std::string q = QueryValue(request.target, "q");
    if (q.empty())
        q = QueryValue(request.target, "srsearch");
    if (q.size() >= 2 && q.front() == '"' && q.back() == '"')
        q = q.substr(1, q.size() - 2);
    return q;
}

inline void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "learn" and the terms the suggestion page lists for it, with their monthly searches.
inline const std::vector<std::pair<std::string, long long>>& KeywordRows() {
    static const std::vector<std::pair<std::string, long long>> rows = {
        {"learn guitar", 90000},      {"learn piano", 80000}, {"learn spanish", 70000},
        {"learn french", 60000},      {"learn chess", 50000}, {"learn python", 40000},
        {"learn knitting", 30000},    {"learn golf", 20000},  {"learn sewing", 10000},
        {"learn guitar online", 9000}};
    return rows;
}

// A home for one service: its folders, files and environment.
class LiveHome {
public:
    LiveHome() {
        char pattern[] = "/tmp/corvendi-live-XXXXXX";
        root_ = ::mkdtemp(pattern);
        ::mkdir((root_ + "/config").c_str(), 0700);
        ::mkdir((root_ + "/config/corvendi").c_str(), 0700);
        ::mkdir(runtime().c_str(), 0700);
        std::string csv = "term,monthly searches\nlearn,100000\n";
        for (const auto& [term, searches] : KeywordRows())
            csv += term + "," + std::to_string(searches) + "\n";
        WriteFile(keywords(), csv);
    }
    ~LiveHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string root() const { return root_; }
    std::string config() const { return root_ + "/config/corvendi/market.conf"; }
    std::string credentials() const { return root_ + "/config/corvendi/credentials"; }
    std::string cacheFolder() const { return root_ + "/cache/corvendi"; }
    std::string cacheFile() const { return cacheFolder() + "/market-cache.sqlite"; }
    std::string ledgerFolder() const { return root_ + "/state/corvendi"; }
    std::string ledgerFile() const { return ledgerFolder() + "/spending-ledger.sqlite"; }
    std::string keywords() const { return root_ + "/keywords.csv"; }
    // The runtime folder the service runs with, and the socket it serves in it, where
    // --status looks when no --socket is named.
    std::string runtime() const { return root_ + "/runtime"; }
    std::string socket() const { return runtime() + "/corvendi/market.sock"; }

    // market.conf: Demand from the keyword list, Supply from Supply; Extra is appended.
    void configure(const std::string& supply, const std::string& extra = {}) {
        WriteFile(config(), "[sources]\ndemand = files\nsupply = " + supply +
                                "\n[files]\nkeywords = " + keywords() + "\n" + extra);
    }

    // The environment the service starts with: this home, no session bus, only the given
    // CORVENDI_* variables.
    std::vector<std::pair<std::string, std::string>> environment;

    marketclient::MarketProcess* start(std::vector<std::string> extraOptions = {}) {
        process_ = startOn(socket(), std::move(extraOptions));
        return process_.get();
    }
    // A service of this home on another socket: another process of the same user, sharing the
    // configuration, the cache and the spending ledger.
    std::unique_ptr<marketclient::MarketProcess>
    startOn(const std::string& socketPath, std::vector<std::string> extraOptions = {}) const {
        std::vector<std::string> options = {"--socket", socketPath, "--delay-ms",
                                            "0",        "--config", config()};
        options.insert(options.end(), extraOptions.begin(), extraOptions.end());
        const auto env = environment;
        const std::string root = root_;
        return std::make_unique<marketclient::MarketProcess>(options,
                                                             [env, root] { Prepare(env, root); });
    }
    void stop() { process_.reset(); }
    marketclient::MarketProcess& process() { return *process_; }

    // Runs the program with Options to its end: its output and exit code.
    std::pair<std::string, int> run(const std::vector<std::string>& options) {
        int out[2];
        if (::pipe(out) != 0)
            return {"", -1};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(out[0]);
            Prepare(environment, root_);
            marketclient::ExecMarket(options);
        }
        ::close(out[1]);
        std::string text;
        marketclient::ReadUntil(out[0], text, "\x01never\x01", 60'000);
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

private:
    static void Prepare(const std::vector<std::pair<std::string, std::string>>& env,
                        const std::string& root) {
        marketclient::UseScratchHome(root);
        ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        for (const char* name :
             {"CORVENDI_DATAFORSEO_LOGIN", "CORVENDI_DATAFORSEO_PASSWORD", "CORVENDI_SERPAPI_KEY",
              "CORVENDI_GOOGLE_ADS_REFRESH_TOKEN", "CORVENDI_GOOGLE_ADS_CLIENT_SECRET",
              "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            ::unsetenv(name);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
    }

    std::string root_;
    std::unique_ptr<marketclient::MarketProcess> process_;
};

// A fake SerpApi: Counts gives each phrase's total_results (absent phrases get none).
inline FakeProviderServer::Reply SerpApiCount(const std::map<std::string, long long>& counts,
                                              const FakeProviderServer::Request& request) {
    if (request.path() == "/account.json")
        return FakeProviderServer::Reply::json(R"({"account_id":"1","total_searches_left":100})");
    const auto it = counts.find(AskedPhrase(request));
    if (it == counts.end())
        return FakeProviderServer::Reply::json(R"({"search_information":{"query_displayed":"x"}})");
    return FakeProviderServer::Reply::json(R"({"search_information":{"total_results":)" +
                                           std::to_string(it->second) + "}}");
}

// The count a search page shows, as the program reads it: the digits between "of about" and
// "for"; nullopt when the page holds no count.
inline std::optional<long long> PageCount(const std::string& page) {
    const std::size_t at = page.find(" of about ");
    if (at == std::string::npos)
        return std::nullopt;
    std::string digits;
    for (std::size_t i = at + 10; i < page.size() && page[i] != ' '; ++i)
        if (page[i] >= '0' && page[i] <= '9')
            digits += page[i];
    return digits.empty() ? std::nullopt : std::optional<long long>(std::stoll(digits));
}

inline std::string SearchTarget(const std::string& term) {
    std::string plus = term;
    for (char& c : plus)
        if (c == ' ')
            c = '+';
    return "/search?p=%22" + plus + "%22";
}

inline const char* kSuggestionTarget =
    "/d/searchinventory/suggestion/?term=learn&mkt=us&lang=en_US";

// One research run as the program makes it: the suggestion page, then each term's search page.
// Term -> the count its page shows.
inline std::map<std::string, std::optional<long long>> ResearchRun(const std::string& socket) {
    std::map<std::string, std::optional<long long>> counts;
    const std::string page =
        marketclient::Body(marketclient::ExchangeOn(socket, kSuggestionTarget));
    for (const auto& [term, searches] : KeywordRows()) {
        EXPECT_NE(page.find(">" + term + "</a>"), std::string::npos) << term;
        EXPECT_NE(page.find("<td>&nbsp;" + std::to_string(searches) + "</td>"), std::string::npos);
        counts[term] =
            PageCount(marketclient::Body(marketclient::ExchangeOn(socket, SearchTarget(term))));
    }
    return counts;
}

inline std::string Request(const std::string& socket, const std::string& method,
                           const std::string& target) {
    return marketclient::RequestOver(marketclient::ConnectUnix(socket, 30), method, target);
}

inline std::string Status(const std::string& socket) {
    return marketclient::Body(Request(socket, "GET", "/corvendi/status"));
}

// A suggestion page's lookups go on after the page is answered; a test that counts a provider's
// calls waits for them to end first. False if they did not end within the bound.
inline bool WaitForLookupsToEnd(const std::string& socket, int boundMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Status(socket).find("\"lookups_in_flight\": 0") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace livemarket
