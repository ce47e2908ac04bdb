#pragma once

#include <QByteArray>

// Where the two outside services live: "host" or "host:port". Fixed when the program is built;
// tests point them at their own loopback servers.
struct ServiceHosts {
    QByteArray suggestion;
    QByteArray search;
};

ServiceHosts& CurrentServiceHosts();
