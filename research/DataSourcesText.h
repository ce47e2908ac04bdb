#pragma once

#include "research/ServiceRequest.h"

#include <QString>

// What the status bar says about where the figures on screen come from, made from the data
// service's answer to GET /corvendi/status (or the lack of one).
struct DataSourcesText {
    bool visible = false; // hidden when the service does not know the request
    QString text;
};

DataSourcesText DataSourcesTextFor(const ServiceReply& reply);
