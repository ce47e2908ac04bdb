#pragma once

#include "dataservice/ServiceRequest.h"

#include <QString>

// What the status bar says about where the figures on screen come from, made from the data
// service's answer to GET /corvendi/status (or the lack of one). It names only sources that can
// answer: the user's keyword files only while one of them is read, and a listed file that the
// service could not open as missing.
struct DataSourcesText {
    bool visible = false; // hidden when the service does not know the request
    QString text;
    // The sources the service names ("Data: SerpApi", "Demo data (synthetic)"), also while
    // Text tells of trouble instead; empty when it names none.
    QString sources;
    // While a paid source is in use, the month's spending beside the sources:
    // " · $1.23 of $20.00 this month"; empty otherwise.
    QString spending;

    bool namesSources() const { return !sources.isEmpty() && text == sources + spending; }
};

DataSourcesText DataSourcesTextFor(const ServiceReply& reply);

// Sources named after new settings, while the table still holds figures of the sources before:
// "Data: SerpApi (from the next run)".
QString FromTheNextRun(const QString& sources);
