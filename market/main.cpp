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
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the command line asks for.
struct CommandLine {
    market::ServerOptions options;
    market::ServiceSettings settings;
    int idleExit = -1; // not given
    bool help = false;
    bool check = false;
    std::string checkId;
    bool status = false;
    std::string socketPath; // --socket
};

// Sets what one option asks for from its value; a value out of its range gives the reason.
using OptionSetter = std::function<std::optional<std::string>(CommandLine&, const std::string&)>;

// One option: its name (one ending in "=" takes its value in the same argument), the value's
// name in the usage text (empty: a switch), the usage text's lines after the name, and what it
// sets. The usage text is made from this table, in its order.
struct Option {
    std::string_view name;
    std::string_view argument;
    std::string_view help;
    OptionSetter set;
    std::string_view alias = {}; // another spelling, not shown
};

bool ReadInt(const std::string& text, int low, int high, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= low && value <= high;
}

// A whole number from Low to High ("wants 0 to 65535, not x"; Unit follows the range).
OptionSetter Number(std::string_view name, int low, int high,
                    std::function<void(CommandLine&, int)> assign, std::string_view unit = {}) {
    return [=](CommandLine& line, const std::string& text) -> std::optional<std::string> {
        int number = 0;
        if (!ReadInt(text, low, high, number))
            return std::string(name) + " wants " + std::to_string(low) + " to " +
                   std::to_string(high) + std::string(unit) + ", not " + text;
        assign(line, number);
        return std::nullopt;
    };
}

OptionSetter Text(std::function<void(CommandLine&, const std::string&)> assign) {
    return [assign = std::move(assign)](CommandLine& line, const std::string& text) {
        assign(line, text);
        return std::optional<std::string>();
    };
}

OptionSetter List(market::ImportKind kind) {
    return Text([kind](CommandLine& line, const std::string& path) {
        line.settings.commandLineFiles.push_back({path, kind});
    });
}

const std::vector<Option>& Options() {
    static const std::vector<Option> options = {
        {"--listen", "ADDR", "IPv4 address to listen on (default 127.0.0.1)",
         Text([](CommandLine& line, const std::string& text) { line.options.address = text; })},
        {"--port", "N", "port (default 8380; 0 picks a free one)",
         Number("--port", 0, 65535,
                [](CommandLine& line, int number) { line.options.port = number; })},
        {"--socket", "PATH",
         "serve this Unix socket instead (made with mode 0600, its folder\n"
         "0700): only your own programs can connect; the service's own\n"
         "paths (status, reload, clear-cache) answer only there",
         Text([](CommandLine& line, const std::string& text) { line.socketPath = text; })},
        {"--keywords", "FILE",
         "a keyword tool's export or a list of term,monthly searches:\n"
         "suggestions come from these terms (may be given several times)",
         List(market::ImportKind::Keywords)},
        {"--supply", "FILE",
         "an export or a list of phrase,pages: these page counts replace the\n"
         "synthetic ones (may be given several times)",
         List(market::ImportKind::Supply)},
        {"--max-suggestions", "N",
         "a suggestion page lists at most the N most searched matches\n"
         "(default 1000; 0 lists them all); the log names seeds that had more",
         Number("--max-suggestions", 0, 100'000'000,
                [](CommandLine& line, int number) {
                    line.settings.maxSuggestions = static_cast<std::size_t>(number);
                })},
        {"--config", "FILE",
         "the configuration (default $XDG_CONFIG_HOME/corvendi/market.conf):\n"
         "sources, provider addresses, market, spending caps, cache",
         Text([](CommandLine& line, const std::string& text) {
             line.settings.configPath = text;
             line.settings.configNamed = true;
         })},
        {"--check", "",
         "one cheap call to each configured provider; a line each, exit 0\n"
         "when all are ok",
         Text([](CommandLine& line, const std::string&) { line.check = true; })},
        {"--check=", "ID",
         "the same for one provider (dataforseo, dataforseo-ads, google-ads,\n"
         "serpapi, wikipedia), configured or not",
         Text([](CommandLine& line, const std::string& id) {
             line.check = true;
             line.checkId = id;
         })},
        {"--status", "",
         "what the running service uses, calls, spends and last failed on,\n"
         "asked on its socket: --socket PATH, else\n"
         "$XDG_RUNTIME_DIR/corvendi/market.sock",
         Text([](CommandLine& line, const std::string&) { line.status = true; })},
        {"--delay-ms", "N", "wait N ms before each answer (default 25)",
         Number("--delay-ms", 0, 600'000,
                [](CommandLine& line, int number) {
                    line.options.delay = std::chrono::milliseconds(number);
                })},
        {"--max-connections", "N", "connections open at once (default 1000); more are closed",
         Number("--max-connections", 1, 1'000'000,
                [](CommandLine& line, int number) {
                    line.options.maxConnections = static_cast<unsigned>(number);
                })},
        {"--idle-exit", "SECONDS",
         "end after SECONDS without a connection or a provider lookup\n"
         "in flight; 0 never (default 0, or 600 when started with an\n"
         "inherited socket)",
         Number(
             "--idle-exit", 0, 31'536'000,
             [](CommandLine& line, int number) { line.idleExit = number; }, " seconds")},
        {"--help", "", "this text",
         Text([](CommandLine& line, const std::string&) { line.help = true; }), "-h"},
    };
    return options;
}

// The help of each option starts in this column, or two blanks after a longer name.
constexpr std::size_t kHelpColumn = 21;

std::string OptionLines(const Option& option) {
    std::string lines = "  ";
    lines.append(option.name);
    if (!option.argument.empty()) {
        if (!option.name.ends_with('='))
            lines.push_back(' ');
        lines.append(option.argument);
    }
    lines.resize(std::max(kHelpColumn, lines.size() + 2), ' ');
    std::string_view help = option.help;
    for (std::size_t end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
        lines.append(help.substr(0, end + 1));
        lines.append(kHelpColumn, ' ');
        help.remove_prefix(end + 1);
    }
    lines.append(help);
    lines.push_back('\n');
    return lines;
}

std::string Usage() {
    std::string usage =
        "Usage: corvendi-market [options]\n"
        "Answers Corvendi's two requests from a built-in synthetic market, your own lists or live\n"
        "keyword and search providers (see market.conf).\n";
    for (const Option& option : Options())
        usage += OptionLines(option);
    return usage +
           "The first line printed names the address and port the service listens on.\n"
           "Started by a service manager with a listening socket (LISTEN_FDS and LISTEN_PID set,\n"
           "the socket on descriptor 3, as systemd passes it), it serves that socket and ignores\n"
           "--listen, --port and --socket; a connection that arrives after it ended starts it "
           "again.\n";
}

// The option Arg names, and whether its value is in Arg itself ("--check=ID").
const Option* FindOption(const std::string& arg, bool& valueInArg) {
    for (const Option& option : Options()) {
        valueInArg = option.name.ends_with('=');
        if (valueInArg ? arg.starts_with(option.name)
                       : arg == option.name || (!option.alias.empty() && arg == option.alias))
            return &option;
    }
    return nullptr;
}

// Reads the arguments into Line up to the end or "--help"; on a bad one, says why and gives
// the exit code.
std::optional<int> ReadCommandLine(int argc, char** argv, CommandLine& line) {
    for (int i = 1; i < argc && !line.help; ++i) {
        const std::string arg = argv[i];
        bool valueInArg = false;
        const Option* option = FindOption(arg, valueInArg);
        if (!option) {
            std::cerr << "corvendi-market: unknown option " << arg << "\n" << Usage();
            return 2;
        }
        std::string value;
        if (valueInArg) {
            value = arg.substr(option->name.size());
        } else if (!option->argument.empty()) {
            if (i + 1 >= argc) {
                std::cerr << "corvendi-market: " << arg << " needs a value\n" << Usage();
                return 2;
            }
            value = argv[++i];
        }
        if (const std::optional<std::string> refused = option->set(line, value)) {
            std::cerr << "corvendi-market: " << *refused << "\n";
            return 2;
        }
    }
    return std::nullopt;
}

// Without a connection for this long, a service started on an inherited socket ends.
constexpr int kActivatedIdleExitSeconds = 600;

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
    CommandLine line;
    line.settings.configPath = market::DefaultConfigPath();
    line.settings.leftOutLog = LogLeftOut;
    if (const std::optional<int> refused = ReadCommandLine(argc, argv, line))
        return *refused;
    if (line.help) {
        std::cout << Usage();
        return 0;
    }
    market::ServerOptions& options = line.options;
    const market::ServiceSettings& settings = line.settings;
    int idleExit = line.idleExit;
    const std::string& socketPath = line.socketPath;

    std::string error;
    if (line.check) {
        std::string out;
        const int code = market::RunProviderCheck(settings, line.checkId, out, error);
        std::cout << out << std::flush;
        if (!error.empty())
            std::cerr << "corvendi-market: " << error << "\n";
        return market::ReturnedExitCode(code);
    }
    if (line.status) {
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
