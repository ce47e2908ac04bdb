#include "research/DownloadPage.h"

#include "dataservice/BundledService.h"
#include "dataservice/ServiceHosts.h"
#include "log/LogCategories.h"
#include "research/TransferThread.h"
#include "text/AsciiCase.h"
#include "text/NumberReading.h"

#include <curl/curl.h>

#include <algorithm>

DownloadLimits& CurrentDownloadLimits() {
    static DownloadLimits limits;
    return limits;
}

namespace {

struct Transfer {
    QByteArray* stream = nullptr;
    std::size_t kept = 0;
    std::size_t maxBodyBytes = 0;
    bool atStatusLine = true;
    bool interimAnswer = false; // a 1xx answer, which another status line follows
};

// Header lines arrive one by one, the status line first. A status code that does not read as
// a number makes the answer unusable: the transfer is ended before any body byte is kept.
std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* userData) {
    const std::size_t total = size * count;
    try {
        auto* transfer = static_cast<Transfer*>(userData);
        QByteArray line(data, static_cast<qsizetype>(total));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (transfer->atStatusLine) {
            transfer->atStatusLine = false;
            const qsizetype firstBlank = line.indexOf(' ');
            if (firstBlank < 0)
                return 0;
            qsizetype end = line.indexOf(' ', firstBlank + 1);
            if (end < 0)
                end = line.size();
            const QByteArray code = line.mid(firstBlank + 1, end - firstBlank - 1);
            if (!ReadSmallWholeNumber(code))
                return 0;
            transfer->interimAnswer = code.trimmed().startsWith('1') && code.trimmed().size() == 3;
        } else if (line.isEmpty() && transfer->interimAnswer) {
            // The end of an interim answer's header block: the real status line comes next.
            transfer->atStatusLine = true;
        }
        return total;
    } catch (...) {
        return 0;
    }
}

// Keeps the body up to the bound; a short count makes the library end the transfer there.
std::size_t OnBodyBytes(char* data, std::size_t size, std::size_t count, void* userData) {
    const std::size_t total = size * count;
    try {
        auto* transfer = static_cast<Transfer*>(userData);
        const std::size_t room = transfer->maxBodyBytes - transfer->kept;
        const std::size_t take = std::min(total, room);
        transfer->stream->append(data, static_cast<qsizetype>(take));
        transfer->kept += take;
        return take;
    } catch (...) {
        return 0;
    }
}

void InitCurlOnce() {
    static const bool initialized = [] {
        return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();
    (void)initialized;
}

class EasyHandle {
public:
    EasyHandle() : handle_(curl_easy_init()) {}
    ~EasyHandle() {
        if (handle_)
            curl_easy_cleanup(handle_);
    }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    CURL* get() const { return handle_; }

private:
    CURL* handle_;
};

class HeaderList {
public:
    ~HeaderList() {
        if (list_)
            curl_slist_free_all(list_);
    }
    bool add(const QByteArray& line) {
        curl_slist* grown = curl_slist_append(list_, line.constData());
        if (!grown)
            return false;
        list_ = grown;
        return true;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// The transfer itself; runs on the transfer thread and touches only its arguments.
// LocalSocket, when not empty, is the Unix socket the connection goes through instead of the
// host's address; the request itself stays the same.
DownloadOutcome PerformTransfer(const PageAddress& address, const QByteArray& localSocket,
                                const DownloadLimits& limits, QByteArray& stream) {
    DownloadOutcome outcome;
    InitCurlOnce();
    EasyHandle easy;
    CURL* curl = easy.get();
    if (!curl) {
        outcome.curlCode = CURLE_FAILED_INIT;
        return outcome;
    }

    // The library keeps its own copy of every string option, so these may go out of scope
    // after curl_easy_setopt; the header list has to live until the transfer ends.
    const QByteArray connectUrl =
        "http://" + address.host + ":" + QByteArray::number(address.port) + "/";
    HeaderList headers;
    // In this order, and nothing else: a Host entry takes the place of the library's own,
    // an Accept entry that of its default, and the agent goes in the list rather than through
    // CURLOPT_USERAGENT, which would put it ahead of Accept.
    if (!headers.add("Host: " + address.host) || !headers.add("Accept: text/html, */*") ||
        !headers.add("User-Agent: Mozilla/3.0 (compatible; Indy Library)")) {
        outcome.curlCode = CURLE_OUT_OF_MEMORY;
        return outcome;
    }

    Transfer transfer;
    transfer.stream = &stream;
    transfer.maxBodyBytes = limits.maxBodyBytes;

    const long stallSeconds =
        std::max<long>(1, static_cast<long>((limits.stallTimeout.count() + 999) / 1000));

    curl_easy_setopt(curl, CURLOPT_URL, connectUrl.constData());
    curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, address.target.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (!localSocket.isEmpty())
        curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, localSocket.constData());
    // Straight to the host: no proxy from the environment or anywhere else.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, limits.connectTimeout.count())));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, limits.totalTimeout.count())));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBodyBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    // Whatever the outcome, the stream keeps the body bytes that arrived; the result code
    // tells nothing the caller acts on.
    outcome.curlCode = curl_easy_perform(curl);
    long status = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        outcome.httpStatus = status;
    outcome.bodyBytes = static_cast<qint64>(transfer.kept);
    return outcome;
}

DownloadOutcome Download(const QByteArray& url, QByteArray& stream) {
    const PageAddress address = SplitPageUrl(url);
    const DownloadLimits limits = CurrentDownloadLimits();
    if (!address.valid || limits.maxBodyBytes == 0)
        return {};

    // Before the transfer thread first starts: the library then cleans up at exit only after
    // that thread has ended, so the thread's own TLS state is freed with it.
    InitCurlOnce();

    const QByteArray localSocket = LocalSocketForHost(
        CurrentServiceHosts(), address.host + ':' + QByteArray::number(address.port));

    // The body goes into a buffer of the transfer's own, handed over once it has ended. When
    // the bundled service does not answer (never started, or ended after its idle time), it is
    // started and asked once more.
    DownloadOutcome outcome;
    QByteArray body;
    RunTransfer([&address, &localSocket, &limits, &body, &outcome] {
        outcome = PerformTransfer(address, localSocket, limits, body);
        if (!localSocket.isEmpty() && outcome.curlCode == CURLE_COULDNT_CONNECT &&
            EnsureBundledService(localSocket))
            outcome = PerformTransfer(address, localSocket, limits, body);
    });
    stream.append(body);
    return outcome;
}

void LogOutcome(const QByteArray& url, const DownloadOutcome& outcome) {
    if (!lcDownload().isDebugEnabled())
        return;
    const char* reason = outcome.curlCode < 0
                             ? "no request made"
                             : curl_easy_strerror(static_cast<CURLcode>(outcome.curlCode));
    qCDebug(lcDownload).nospace() << "GET " << url.constData() << ": curl " << outcome.curlCode
                                  << " (" << reason << "), HTTP " << outcome.httpStatus << ", "
                                  << outcome.bodyBytes << " body bytes";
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
