#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <cstddef>

// The program's one way of sending an HTTP request: the page downloads and the data service's
// own requests both go through it, so that the library's set-up, the proxy rule, the bundled
// service's socket and its start when nothing answers are decided in one place.

struct HttpRequest {
    // Where the connection goes: "http://host:port/..." (plain HTTP only).
    QByteArray url;
    // The request line's target, byte for byte, in place of the URL's path; empty: the URL's.
    QByteArray target;
    QByteArray method = "GET";
    // Exactly these header lines, in this order, in place of the library's own of the same name.
    QList<QByteArray> headers;
    // Sent as the request's body when not empty, or always for a POST.
    QByteArray body;
    // The bundled service's Unix socket the connection goes through instead of the URL's host;
    // the request itself stays the same. When nothing answers there, the service is started and
    // the request sent once more. Empty: by TCP to the URL's host.
    QByteArray localSocket;
    std::chrono::milliseconds connectTimeout{15'000};
    std::chrono::milliseconds totalTimeout{120'000};
    // The transfer ends when no byte arrives for this long; zero: only the total time counts.
    std::chrono::milliseconds stallTimeout{0};
    // The body is kept up to this many bytes; the transfer ends there.
    std::size_t maxBodyBytes = 32u * 1024u * 1024u;
};

// How a request ended. A status line that does not read as a number ends the transfer before
// any body byte is kept.
struct HttpOutcome {
    int curlCode = -1;    // libcurl's result code; -1 when no request was made
    long status = 0;      // the answer's status code; 0 when no status line was read
    QByteArray errorText; // the library's reason when curlCode is not 0
    QByteArray body;      // what arrived of the body, whatever the status
};

// Sets the library up, once per process. Call it before the first thread that sends requests
// starts: the library then cleans up at exit only after that thread has ended.
void InitHttpTransport();

// Sends Request and blocks the calling thread until the answer, a failure or a time-out. Never
// raises.
HttpOutcome SendHttpRequest(const HttpRequest& request);
