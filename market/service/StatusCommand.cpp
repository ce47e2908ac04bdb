/*
 * Implements the status command. The command opens a fresh Unix-socket connection, sends a plain
 * HTTP GET for /corvendi/status, checks for a 200 answer, and turns the JSON body into readable
 * lines. Fetch does the socket work and reports failure as an empty answer plus an error text.
 * ShowServiceStatus splits the status line from the body. ReadableStatus reads fields by name, so
 * a missing field reads as empty, false or 0 rather than failing.
 */
#include "service/StatusCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace market {

namespace {

// The same limit applies to both send and receive, so a service that accepts the connection but
// stalls cannot hang the command.
constexpr int kWaitSeconds = 5;

// Three decimals keep sub-cent prices visible: 0.0015 prints as "$0.002".
std::string Dollars(double usd) {
    char text[32];
    std::snprintf(text, sizeof text, "$%.3f", usd);
    return text;
}

// A cap of 0 or less means there is no cap. For example, Cap(0.5, 2) gives "$0.500 of $2.000", and
// Cap(0.5, 0) gives "$0.500 (no cap)".
std::string Cap(double used, double cap) {
    return Dollars(used) + (cap > 0 ? " of " + Dollars(cap) : std::string(" (no cap)"));
}

// Joins the "label" of each object with ", ", and gives "none" for an empty list so the line never
// ends blank.
std::string Labels(const QJsonArray& list) {
    std::string out;
    for (const QJsonValue& item : list)
        out += (out.empty() ? "" : ", ") + item.toObject()["label"].toString().toStdString();
    return out.empty() ? "none" : out;
}

// One GET over a fresh connection to the socket at SocketPath; the whole answer, or empty.
std::string Fetch(const std::string& socketPath, const std::string& target, std::string& error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of exactly its size is refused; the
    // memcpy below copies size()+1 bytes to include that NUL.
    if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path) {
        error = "not a usable socket path: " + socketPath;
        return {};
    }
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return {};
    }
    // The return values of setsockopt are not checked; if a timeout cannot be set, the connection
    // still goes ahead.
    timeval wait{kWaitSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = "no service answers on " + socketPath + " (" + std::strerror(errno) +
                "); name another socket with --socket PATH";
        ::close(fd);
        return {};
    }
    // "Connection: close" makes the service close after its answer, so the recv loop ends when
    // recv returns 0. MSG_NOSIGNAL makes a peer that has already closed give an error from send
    // instead of raising SIGPIPE.
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[8192];
    // Reads until end of stream or an error; a timeout also ends the loop. Whatever arrived before
    // that is kept as the answer.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    if (answer.empty())
        error = "the service on " + socketPath + " gave no answer";
    return answer;
}

} // namespace

std::string ReadableStatus(const std::string& json) {
    // JSON that does not parse gives an empty object, so the output still has the demand, supply
    // and spending lines, showing "none" and zero amounts.
    const QJsonObject status = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    std::string out;
    if (status["synthetic"].toBool())
        out += "Demo market: the figures are synthetic (no source is configured)\n";
    out += "Demand from: " + Labels(status["demand"].toArray()) + "\n";
    out += "Supply from: " + Labels(status["supply"].toArray()) + "\n";
    for (const QJsonValue& item : status["files"].toArray()) {
        const QJsonObject file = item.toObject();
        out += "File " + file["path"].toString().toStdString() + " (" +
               file["kind"].toString().toStdString() +
               "): " + file["report"].toString().toStdString() + "\n";
    }
    for (const QJsonValue& item : status["providers"].toArray()) {
        const QJsonObject p = item.toObject();
        out += p["label"].toString().toStdString() + ": " +
               std::to_string(p["calls_today"].toInteger()) + " calls for " +
               std::to_string(p["lookups_today"].toInteger()) + " lookups and " +
               std::to_string(p["cache_hits_today"].toInteger()) + " cache hits today, " +
               Dollars(p["spent_today_usd"].toDouble()) + " spent";
        const std::string last = p["last_error"].toString().toStdString();
        out += last.empty() ? std::string("\n") : "; last error: " + last + "\n";
    }
    const QJsonObject spending = status["spending"].toObject();
    out += "Spent today: " +
           Cap(spending["today_usd"].toDouble(), spending["day_cap_usd"].toDouble()) + "\n";
    out += "Spent this month: " +
           Cap(spending["month_usd"].toDouble(), spending["month_cap_usd"].toDouble()) + "\n";
    // The cost estimate and the per-run cap each get a line only when they are positive, so a zero
    // or absent figure prints nothing.
    if (spending["run_of_1000_terms_usd"].toDouble() > 0)
        out += "A run of 1,000 terms costs about " +
               Dollars(spending["run_of_1000_terms_usd"].toDouble()) + " (prices of " +
               spending["prices_checked"].toString().toStdString() + ")\n";
    if (spending["run_cap_usd"].toDouble() > 0)
        out += "Cap per run: " + Dollars(spending["run_cap_usd"].toDouble()) + "\n";
    const std::string ledger = spending["ledger"].toString().toStdString();
    if (!ledger.empty())
        out += "Spending ledger: " + ledger + "\n";
    const std::string problem = spending["ledger_problem"].toString().toStdString();
    if (!problem.empty())
        out += problem + "; no paid call is made\n";
    const QJsonObject run = status["last_run"].toObject();
    const std::string seed = run["seed"].toString().toStdString();
    // An empty or missing seed means no run has happened, and the whole last-run block, including
    // its failing list, is skipped.
    if (!seed.empty()) {
        out += "Last run: \"" + seed + "\", " +
               std::to_string(run["terms_without_count"].toInteger()) + " terms without a count";
        const std::string cap = run["cap_reached"].toString().toStdString();
        if (!cap.empty())
            out += "; the " + cap + " spending cap was reached";
        out += "\n";
        for (const QJsonValue& item : run["failing"].toArray()) {
            const QJsonObject f = item.toObject();
            out += "  " + f["id"].toString().toStdString() +
                   " failed: " + f["reason"].toString().toStdString() + "\n";
        }
    }
    return out;
}

bool ShowServiceStatus(const std::string& socketPath, std::string& out, std::string& error) {
    const std::string answer = Fetch(socketPath, "/corvendi/status", error);
    if (answer.empty())
        return false;
    // The body starts after the first blank line. The status line must begin with "HTTP/1.1 200"
    // (rfind at position 0 tests the prefix). Otherwise the error quotes the answer up to its
    // first '\r', which is the status line.
    const std::size_t body = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 200", 0) != 0 || body == std::string::npos) {
        error = "the service did not give its status: " + answer.substr(0, answer.find('\r'));
        return false;
    }
    out = ReadableStatus(answer.substr(body + 4));
    return true;
}

} // namespace market
