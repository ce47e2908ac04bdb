// corvendi-market: a local keyword-suggestion and web-search service for Corvendi.
#include "Market.h"
#include "MarketCsv.h"
#include "MarketServer.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

const char* const kUsage =
    "Usage: corvendi-market [options]\n"
    "Answers Corvendi's two requests from a built-in synthetic market or your own lists.\n"
    "  --listen ADDR      IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N           port (default 8380; 0 picks a free one)\n"
    "  --keywords FILE    CSV of term,monthly searches: suggestions come from this list\n"
    "  --supply FILE      CSV of phrase,pages: these page counts replace the synthetic ones\n"
    "  --delay-ms N       wait N ms before each answer (default 25)\n"
    "  --help             this text\n"
    "The first line printed names the address and port the service listens on.\n";

// from_chars must consume the whole text, so "80x", " 80", "+80" and the empty string are refused;
// an int overflow fails through ec as well. Both bounds are inclusive.
bool ReadInt(const std::string& text, int low, int high, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= low && value <= high;
}

// Loads a two-column list; every skipped line goes into Report as FILE:LINE: reason.
bool LoadList(const std::string& path, market::CsvLoad& load, std::string& report) {
    // Binary mode leaves any CR in place; ReadTwoColumnCsv removes it itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A file that cannot be opened is reported at once and stops the program; only per-line
        // problems are held back in Report.
        std::cerr << "corvendi-market: cannot read " << path << "\n";
        return false;
    }
    load = market::ReadTwoColumnCsv(in);
    for (const market::CsvProblem& p : load.problems)
        report += path + ":" + std::to_string(p.line) + ": skipped: " + p.message + "\n";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    market::ServerOptions options;
    std::string keywordsPath;
    std::string supplyPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Captures i by reference, so taking the value also makes the loop step over it. A missing
        // value exits with status 2 from inside the lambda.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "corvendi-market: " << arg << " needs a value\n" << kUsage;
                std::exit(2);
            }
            out = argv[++i];
        };
        std::string text;
        int number = 0;
        // Help wins at once, even when earlier options were already read; a repeated option keeps
        // its last value.
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--listen") {
            value(options.address);
        } else if (arg == "--port") {
            value(text);
            if (!ReadInt(text, 0, 65535, number)) {
                std::cerr << "corvendi-market: --port wants 0 to 65535, not " << text << "\n";
                return 2;
            }
            options.port = number;
        } else if (arg == "--delay-ms") {
            value(text);
            if (!ReadInt(text, 0, 600'000, number)) {
                std::cerr << "corvendi-market: --delay-ms wants 0 to 600000, not " << text << "\n";
                return 2;
            }
            options.delay = std::chrono::milliseconds(number);
        } else if (arg == "--keywords") {
            value(keywordsPath);
        } else if (arg == "--supply") {
            value(supplyPath);
        } else {
            std::cerr << "corvendi-market: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }

    // The list reports wait until the port line is out, so that line is always the first one.
    std::string report;
    market::Market market;
    if (!keywordsPath.empty()) {
        market::CsvLoad load;
        if (!LoadList(keywordsPath, load, report))
            return 1;
        std::vector<market::Suggestion> keywords;
        // Every entry that loaded becomes a suggestion with its number as the monthly searches;
        // the count reported is of loaded entries only, not of skipped lines.
        for (const market::CsvEntry& e : load.entries)
            keywords.push_back({e.text, e.number});
        market.setKeywords(std::move(keywords));
        report += "corvendi-market: " + std::to_string(load.entries.size()) + " keywords from " +
                  keywordsPath + "\n";
    }
    if (!supplyPath.empty()) {
        market::CsvLoad load;
        if (!LoadList(supplyPath, load, report))
            return 1;
        std::vector<std::pair<std::string, long long>> supply;
        for (const market::CsvEntry& e : load.entries)
            supply.emplace_back(e.text, e.number);
        // Each phrase keeps its page count; phrases not in the list keep the synthetic figure.
        market.setSupply(supply);
        report += "corvendi-market: " + std::to_string(load.entries.size()) + " page counts from " +
                  supplyPath + "\n";
    }

    // Writing to a connection the client has already closed then returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    market::MarketServer server(market, options);
    std::string error;
    if (!server.listen(error)) {
        // The held-back list reports still come out before the failure, so a bad list line is not
        // lost when listening fails.
        std::cerr << report << "corvendi-market: " << error << "\n";
        return 1;
    }
    // std::endl flushes, so the port line leaves stdout before the reports go to stderr; a reader
    // sharing one pipe for both sees it first.
    std::cout << "corvendi-market listening on " << options.address << ":" << server.port()
              << std::endl;
    std::cerr << report << std::flush;
    // Blocks for the life of the process: nothing here calls stop, so the program ends by a signal
    // such as SIGTERM.
    server.run();
    return 0;
}
