#include "research/DownloadPage.h"

#include "dataservice/HttpTransport.h"
#include "dataservice/ServiceHosts.h"
#include "log/LogCategories.h"
#include "research/TransferThread.h"
#include "text/AsciiCase.h"

#include <algorithm>

DownloadLimits& CurrentDownloadLimits() {
    static DownloadLimits limits;
    return limits;
}

namespace {

DownloadOutcome Download(const QByteArray& url, QByteArray& stream) {
    const PageAddress address = SplitPageUrl(url);
    const DownloadLimits limits = CurrentDownloadLimits();
    if (!address.valid || limits.maxBodyBytes == 0)
        return {};

    // Before the transfer thread first starts: the library then cleans up at exit only after
    // that thread has ended, so the thread's own TLS state is freed with it.
    InitHttpTransport();

    // In this order, and nothing else: a Host entry takes the place of the library's own, an
    // Accept entry that of its default, and the agent goes in the list rather than through
    // CURLOPT_USERAGENT, which would put it ahead of Accept.
    HttpRequest request;
    request.url = "http://" + address.host + ":" + QByteArray::number(address.port) + "/";
    request.target = address.target;
    request.headers = {"Host: " + address.host, "Accept: text/html, */*",
                       "User-Agent: Mozilla/3.0 (compatible; Indy Library)"};
    request.localSocket = LocalSocketForHost(CurrentServiceHosts(),
                                             address.host + ':' + QByteArray::number(address.port));
    request.connectTimeout = limits.connectTimeout;
    request.totalTimeout = limits.totalTimeout;
    // A stall of under a second still ends the transfer after one.
    request.stallTimeout = std::max(limits.stallTimeout, std::chrono::milliseconds(1));
    request.maxBodyBytes = limits.maxBodyBytes;

    // The transfer fills an outcome of its own, handed over once it has ended.
    HttpOutcome answer;
    RunTransfer([&request, &answer] { answer = SendHttpRequest(request); });
    stream.append(answer.body);
    DownloadOutcome outcome;
    outcome.curlCode = answer.curlCode;
    outcome.httpStatus = answer.status;
    outcome.bodyBytes = answer.body.size();
    outcome.errorText = answer.errorText;
    return outcome;
}

void LogOutcome(const QByteArray& url, const DownloadOutcome& outcome) {
    if (!lcDownload().isDebugEnabled())
        return;
    const QByteArray reason = outcome.curlCode < 0    ? QByteArray("no request made")
                              : outcome.curlCode == 0 ? QByteArray("No error")
                                                      : outcome.errorText;
    qCDebug(lcDownload).nospace() << "GET " << url.constData() << ": curl " << outcome.curlCode
                                  << " (" << reason.constData() << "), HTTP " << outcome.httpStatus
                                  << ", " << outcome.bodyBytes << " body bytes";
}

} // namespace

PageAddress SplitPageUrl(const QByteArray& url) {
    PageAddress address;
    if (!StartsWithIgnoringAsciiCase(url, "http://"))
        return address;
    const QByteArray rest = url.mid(7);

    qsizetype authorityEnd = rest.size();
    for (const char stop : {'/', '?', '#'}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    }
    const QByteArray authority = rest.left(authorityEnd);
    QByteArray path = rest.mid(authorityEnd);

    const qsizetype colon = authority.lastIndexOf(':');
    address.host = colon >= 0 ? authority.left(colon) : authority;
    if (address.host.isEmpty())
        return address;
    for (const char c : address.host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7f || c == '@')
            return address;
    }
    if (colon >= 0) {
        const QByteArray portText = authority.mid(colon + 1);
        if (!portText.isEmpty()) {
            if (portText.size() > 5)
                return address;
            int port = 0;
            for (const char c : portText) {
                if (c < '0' || c > '9')
                    return address;
                port = port * 10 + (c - '0');
            }
            if (port < 1 || port > 65535)
                return address;
            address.port = port;
        }
    }

    const qsizetype hash = path.indexOf('#');
    if (hash >= 0)
        path.truncate(hash);
    if (!path.startsWith('/'))
        path.prepend('/');

    // Sent byte for byte, except the three bytes that would end the request line early and
    // let a term add header lines of its own.
    address.target.reserve(path.size());
    for (const char c : path) {
        if (c == '\r') {
            address.target.append("%0D");
        } else if (c == '\n') {
            address.target.append("%0A");
        } else if (c == '\0') {
            address.target.append("%00");
        } else {
            address.target.append(c);
        }
    }
    address.valid = true;
    return address;
}

DownloadOutcome DownloadPage(const QByteArray& url, QByteArray& stream, int port) {
    // Where the request goes is decided by the URL alone.
    (void)port;
    DownloadOutcome outcome;
    try {
        outcome = Download(url, stream);
        LogOutcome(url, outcome);
    } catch (...) {
        // A download never raises; the stream holds what arrived.
    }
    return outcome;
}
