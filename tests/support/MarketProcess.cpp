/*
 * Starts the market program with "--port 0" and the given options, merging its output channels and
 * reading lines until one announces its listening address. Address and port come from that line.
 * The destructor asks the program to end, then forces it if it has not finished.
 */
#include "support/MarketProcess.h"

#include <QDeadlineTimer>

MarketProcess::MarketProcess(const QString& program, const QStringList& options) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, QStringList{"--port", "0"} + options);
    // On failure address_ stays empty, so started() is false and startOutput_ says why.
    if (!process_.waitForStarted(10'000)) {
        startOutput_ = "cannot start " + program.toUtf8() + ": " + process_.errorString().toUtf8();
        return;
    }
    // Warnings about the lists come first; the line naming the port or socket ends the start-up.
    QDeadlineTimer deadline(10'000);
    // One ten-second deadline covers every wait; running out leaves address_ empty.
    while (!deadline.hasExpired()) {
        if (!process_.canReadLine() &&
            !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine();
            startOutput_ += line;
            const QByteArray prefix = "corvendi-market listening on ";
            if (line.startsWith(prefix)) {
                address_ = line.mid(prefix.size()).trimmed();
                if (!address_.startsWith('/'))
                    port_ = address_.mid(address_.lastIndexOf(':') + 1).toInt();
                return;
            }
        }
    }
}

MarketProcess::~MarketProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        // Up to five seconds after terminate, then kill.
        if (!process_.waitForFinished(5'000)) {
            process_.kill();
            process_.waitForFinished(5'000);
        }
    }
}

QByteArray MarketProcess::hostPort() const {
    return "127.0.0.1:" + QByteArray::number(port_);
}
