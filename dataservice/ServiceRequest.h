#pragma once

#include <QByteArray>
#include <QString>

// The data service's own requests (its status, reloading its configuration, clearing its
// cache), beside the program's two page requests. They go where the suggestion requests go:
// through the bundled service's per-user socket, starting it when nothing answers, or by TCP to
// the suggestion host of a build that names one (whose service then answers them 404).
struct ServiceReply {
    bool answered = false; // an answer with a status line came back
    long status = 0;
    QByteArray body;
    // Unanswered because the bundled service started for it refused to start: its reason.
    QString refusal;
};

#include "dataservice/ServiceHosts.h"

// One request with Method ("GET", "POST") for Path ("/corvendi/status") to the service that
// Hosts name, Body sent as JSON with a POST or PUT. Blocks the calling thread until the answer or a
// time-out: call it off the GUI thread (with a copy of CurrentServiceHosts() taken on it), or
// through RunTransfer.
ServiceReply AskDataService(const ServiceHosts& hosts, const QByteArray& method,
                            const QByteArray& path, const QByteArray& body = {});
