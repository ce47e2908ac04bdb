#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// The real corvendi-market program on a free loopback port, for end-to-end tests and benchmarks.
// Program is its path (CORVENDI_BIN_DIR "/corvendi-market"). It is started with "--port 0" and
// the given options; its first line of output names the port, or the Unix socket it serves
// when the options hold "--socket PATH". The destructor ends it.
class MarketProcess {
public:
    explicit MarketProcess(const QString& program,
                           const QStringList& options = {"--delay-ms", "0"});
    ~MarketProcess();
    MarketProcess(const MarketProcess&) = delete;
    MarketProcess& operator=(const MarketProcess&) = delete;

    bool started() const { return !address_.isEmpty(); }
    // The port it listens on; 0 when it serves a Unix socket.
    int port() const { return port_; }
    // "127.0.0.1:PORT", or the path of the Unix socket it serves.
    QByteArray address() const { return address_; }
    // "127.0.0.1:PORT", the form CurrentServiceHosts() takes.
    QByteArray hostPort() const;
    // What the program wrote before it reported its port, or why it did not start.
    QByteArray startOutput() const { return startOutput_; }

private:
    QProcess process_;
    QByteArray address_;
    int port_ = 0;
    QByteArray startOutput_;
};
