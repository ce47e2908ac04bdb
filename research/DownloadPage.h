#pragma once

#include <QByteArray>
#include <chrono>
#include <cstddef>

// Bounds on one download. The defaults keep a silent or hostile server from holding the
// program or its memory; tests shorten them.
struct DownloadLimits {
    std::chrono::milliseconds connectTimeout{15'000};
    std::chrono::milliseconds stallTimeout{30'000}; // no byte delivered for this long
    std::chrono::milliseconds totalTimeout{120'000};
    std::size_t maxBodyBytes = 32u * 1024u * 1024u;
};

DownloadLimits& CurrentDownloadLimits();

// Where a download of URL goes and what it asks for. The target is the URL's path and query,
// byte for byte, ending before the first "#"; only CR, LF and NUL, which would end the request
// line early, go out as "%0D", "%0A" and "%00". The port is the one written after the host,
// else 80. valid is false for a URL that is not "http://" + host (+ ":" port) + path.
struct PageAddress {
    QByteArray host;
    int port = 80;
    QByteArray target;
    bool valid = false;
};

PageAddress SplitPageUrl(const QByteArray& url);

// How one download ended, for the log and for tests; the callers judge a page by its text alone.
struct DownloadOutcome {
    int curlCode = -1;   // libcurl's result code; -1 when no request was made (an unusable URL)
    long httpStatus = 0; // the answer's status code; 0 when no status line was read
    qint64 bodyBytes = 0;
    QByteArray errorText; // the library's reason when curlCode is above 0
};

// One HTTP GET of URL ("http://host[:port]/target"); the body is appended to Stream whatever the
// status. Never raises: Stream holds what arrived, and the outcome tells how it ended. Port is
// accepted for the callers' sake; the port named in the URL (else 80) decides where the request
// goes. The transfer runs off the GUI thread (see RunTransfer). Each outcome is logged under
// the category "corvendi.download", which is off unless the logging rules turn it on
// (QT_LOGGING_RULES="corvendi.*=true").
DownloadOutcome DownloadPage(const QByteArray& url, QByteArray& stream, int port);
