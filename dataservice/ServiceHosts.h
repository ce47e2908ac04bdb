#pragma once

#include <QByteArray>

#include <utility>

// The host the requests name when they go to the bundled service, so that the request line and
// the Host header read as they always have; where the connection goes is the per-user socket.
inline constexpr char kBundledServiceHost[] = "127.0.0.1:8380";

// Where the two outside services live: "host" or "host:port". Fixed when the program is built;
// a build that names no host uses the service bundled with the program, one per user, reached
// through localSocket. Tests point the hosts at their own loopback servers.
struct ServiceHosts {
    ServiceHosts() = default;
    // Two hosts alone send every request by TCP.
    ServiceHosts(QByteArray suggestionHost, QByteArray searchHost, QByteArray socket = {})
        : suggestion(std::move(suggestionHost)), search(std::move(searchHost)),
          localSocket(std::move(socket)) {}

    QByteArray suggestion;
    QByteArray search;
    // The bundled service's Unix socket: requests to kBundledServiceHost go there, and the
    // service is started when nothing answers. Empty: every request goes by TCP to its host.
    QByteArray localSocket;
};

ServiceHosts& CurrentServiceHosts();

// The Unix socket a request to Host (as written in its URL, "host:port") goes through; empty
// when it goes by TCP.
QByteArray LocalSocketForHost(const ServiceHosts& hosts, const QByteArray& host);
