// corvendi-market: a local keyword-suggestion and web-search service for Corvendi.
#include "Market.h"
#include "MarketText.h"
#include "config/KeychainCredentials.h"
#include "config/MarketConfig.h"
#include "http/MarketServer.h"
#include "http/SocketActivation.h"
#include "http/UnixListenSocket.h"
#include "import/ImportMerge.h"
#include "service/CheckCommand.h"
#include "service/MarketService.h"
#include "service/StatusCommand.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

const char* const kUsage =
    "Usage: corvendi-market [options]\n"
    "Answers Corvendi's two requests from a built-in synthetic market, your own lists or live\n"
    "keyword and search providers (see market.conf).\n"
    "  --listen ADDR      IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N           port (default 8380; 0 picks a free one)\n"
    "  --socket PATH      serve this Unix socket instead (made with mode 0600, its folder\n"
    "                     0700): only your own programs can connect; the service's own\n"
    "                     paths (status, reload, clear-cache) answer only there\n"
    "  --keywords FILE    a keyword tool's export or a list of term,monthly searches:\n"
    "                     suggestions come from these terms (may be given several times)\n"
    "  --supply FILE      an export or a list of phrase,pages: these page counts replace the\n"
    "                     synthetic ones (may be given several times)\n"
    "  --max-suggestions N  a suggestion page lists at most the N most searched matches\n"
    "                     (default 1000; 0 lists them all); the log names seeds that had more\n"
    "  --config FILE      the configuration (default $XDG_CONFIG_HOME/corvendi/market.conf):\n"
    "                     sources, provider addresses, market, spending caps, cache\n"
    "  --check            one cheap call to each configured provider; a line each, exit 0\n"
    "                     when all are ok\n"
    "  --check=ID         the same for one provider (dataforseo, dataforseo-ads, google-ads,\n"
    "                     serpapi, wikipedia), configured or not\n"
    "  --status           what the running service uses, calls, spends and last failed on,\n"
    "                     asked on its socket: --socket PATH, else\n"
    "                     $XDG_RUNTIME_DIR/corvendi/market.sock\n"
    "  --delay-ms N       wait N ms before each answer (default 25)\n"
    "  --max-connections N  connections open at once (default 1000); more are closed\n"
    "  --idle-exit SECONDS  end after SECONDS without a connection or a provider lookup\n"
    "                     in flight; 0 never (default 0, or 600 when started with an\n"
    "                     inherited socket)\n"
    "  --help             this text\n"
    "The first line printed names the address and port the service listens on.\n"
    "Started by a service manager with a listening socket (LISTEN_FDS and LISTEN_PID set,\n"
    "the socket on descriptor 3, as systemd passes it), it serves that socket and ignores\n"
    "--listen, --port and --socket; a connection that arrives after it ended starts it again.\n";

// Without a connection for this long, a service started on an inherited socket ends.
constexpr int kActivatedIdleExitSeconds = 600;

bool ReadInt(const std::string& text, int low, int high, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= low && value <= high;
}

// Idle connections cost a descriptor each; take all the descriptors the hard limit allows.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Serves until SIGTERM, SIGINT or SIGHUP, or until IdleExit seconds pass without a connection
// and without a provider lookup in flight or queued: a suggestion page's prefetch goes on long
// after its connection closed, and its calls are paid for whether or not their answers are kept.
// A socket file of our own goes before the last connections are finished, so that a program
// finding none starts a new service rather than queueing on one that is ending.
int ServeUntilDone(market::MarketServer& server, const market::MarketService& service,
                   const sigset_t& stopSignals, int idleExit, std::chrono::milliseconds grace,
                   const market::UnixSocketFile& ownSocket) {
    auto lastBusy = std::chrono::steady_clock::now();
    for (;;) {
        const timespec tick{0, 200'000'000};
        if (::sigtimedwait(&stopSignals, nullptr, &tick) > 0) {
            server.stop();
            return 0;
        }
        const auto now = std::chrono::steady_clock::now();
        if (service.busy())
            lastBusy = now;
        const auto idle = std::min(server.idleTime(), now - lastBusy);
        if (idleExit > 0 && idle >= std::chrono::seconds(idleExit)) {
            market::RemoveOwnSocketFile(ownSocket);
            server.stopWhenQuiet(grace);
            std::cerr << "corvendi-market: no connection for " << idleExit << " s; ending\n";
            return 0;
        }
    }
}

// One line per answer that left terms out, written whole so lines from several threads stay apart.
void LogLeftOut(std::string_view seed, std::size_t listed, std::size_t matched) {
    const std::string line =
        "corvendi-market: \"" + market::DisplayTerm(seed) + "\": listed the " +
        market::ThousandsSeparated(static_cast<long long>(listed)) + " most searched of " +
        market::ThousandsSeparated(static_cast<long long>(matched)) + " matching terms, " +
        market::ThousandsSeparated(static_cast<long long>(matched - listed)) +
        " left out (--max-suggestions)\n";
    std::fputs(line.c_str(), stderr);
}

} // namespace

int main(int argc, char** argv) {
    // The Secret Service is reached through Qt's D-Bus support, which wants an application
    // object; its event loop runs only while the credentials are read.
    QCoreApplication app(argc, argv);
    market::ServerOptions options;
    market::ServiceSettings settings;
    settings.configPath = market::DefaultConfigPath();
    settings.leftOutLog = LogLeftOut;
    std::vector<market::ImportFile>& lists = settings.commandLineFiles; // in command-line order
    int idleExit = -1;                                                  // not given
    bool check = false;
    std::string checkId;
    bool status = false;
    std::string socketPath; // --socket
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "corvendi-market: " << arg << " needs a value\n" << kUsage;
                std::exit(2);
            }
            out = argv[++i];
        };
        std::string text;
        int number = 0;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--config") {
            value(settings.configPath);
            settings.configNamed = true;
        } else if (arg == "--check") {
            check = true;
        } else if (arg.rfind("--check=", 0) == 0) {
            check = true;
            checkId = arg.substr(8);
        } else if (arg == "--status") {
            status = true;
        } else if (arg == "--listen") {
            value(options.address);
        } else if (arg == "--socket") {
            value(socketPath);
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
        } else if (arg == "--max-connections") {
            value(text);
            if (!ReadInt(text, 1, 1'000'000, number)) {
                std::cerr << "corvendi-market: --max-connections wants 1 to 1000000, not " << text
                          << "\n";
                return 2;
            }
            options.maxConnections = static_cast<unsigned>(number);
        } else if (arg == "--idle-exit") {
            value(text);
            if (!ReadInt(text, 0, 31'536'000, number)) {
                std::cerr << "corvendi-market: --idle-exit wants 0 to 31536000 seconds, not "
                          << text << "\n";
                return 2;
            }
            idleExit = number;
        } else if (arg == "--max-suggestions") {
            value(text);
            if (!ReadInt(text, 0, 100'000'000, number)) {
                std::cerr << "corvendi-market: --max-suggestions wants 0 to 100000000, not " << text
                          << "\n";
                return 2;
            }
            settings.maxSuggestions = static_cast<std::size_t>(number);
        } else if (arg == "--keywords" || arg == "--supply") {
            value(text);
            lists.push_back({text, arg == "--keywords" ? market::ImportKind::Keywords
                                                       : market::ImportKind::Supply});
        } else {
            std::cerr << "corvendi-market: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }

    std::string error;
    if (check) {
        std::string out;
        const int code = market::RunProviderCheck(settings, checkId, out, error);
        std::cout << out << std::flush;
        if (!error.empty())
            std::cerr << "corvendi-market: " << error << "\n";
        return market::ReturnedExitCode(code);
    }
    if (status) {
        std::string out;
        const std::string asked = socketPath.empty() ? market::DefaultSocketPath() : socketPath;
        if (!market::ShowServiceStatus(asked, out, error)) {
            std::cerr << "corvendi-market: " << error << "\n";
            return 1;
        }
        std::cout << out;
        return 0;
    }

    // The list reports wait until the port line is out, so that line is always the first one.
    std::string report;
    // The stop signals are taken by the main thread alone: blocked here, before any thread of
    // the service exists (the providers' client starts one as the configuration is loaded), so
    // that they all inherit the mask and a stop asked early still ends the service cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, sig);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    market::MarketService service(settings);
    if (!service.load(report, error, market::MissingFiles::LeaveOut)) {
        std::cerr << report << "corvendi-market: " << error << "\n";
        return market::ReturnedExitCode(1);
    }

    options.inheritedSocket = market::TakeInheritedListenSocket(error);
    if (!error.empty()) {
        std::cerr << report << "corvendi-market: " << error << "\n";
        return market::ReturnedExitCode(1);
    }
    if (idleExit < 0)
        idleExit = options.inheritedSocket >= 0 ? kActivatedIdleExitSeconds : 0;
    market::UnixSocketFile ownSocket;
    if (options.inheritedSocket < 0 && !socketPath.empty()) {
        ownSocket = market::ListenOnUnixSocket(socketPath, error);
        if (ownSocket.fd < 0) {
            std::cerr << report << "corvendi-market: " << error << "\n";
            return market::ReturnedExitCode(1);
        }
        options.inheritedSocket = ownSocket.fd;
    }

    std::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();

    market::MarketServer server(service, options);
    if (!server.start(error)) {
        market::RemoveOwnSocketFile(ownSocket);
        std::cerr << report << "corvendi-market: " << error << "\n";
        return market::ReturnedExitCode(1);
    }
    const std::string where = server.boundAddress();
    std::cout << "corvendi-market listening on " << (where.empty() ? "inherited socket" : where)
              << std::endl;
    std::cerr << report << std::flush;
    const auto grace = std::chrono::seconds(options.connectionTimeoutSeconds) + options.delay;
    const int exitCode = ServeUntilDone(server, service, stopSignals, idleExit, grace, ownSocket);
    market::RemoveOwnSocketFile(ownSocket);
    return market::ReturnedExitCode(exitCode);
}
