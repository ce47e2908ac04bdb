/*
 * Sends one HTTP request through libcurl's easy interface and collects the answer into an
 * HttpOutcome. SendHttpRequest sets the library up and runs SendOnce. It runs SendOnce once more
 * when a bundled-service socket refused the connection and EnsureBundledService returns true.
 * SendOnce builds a fresh handle for each attempt and hands one Transfer to both callbacks:
 * OnHeaderLine checks each status line, and OnBodyBytes keeps the body up to its bound.
 */
#include "dataservice/HttpTransport.h"

#include "dataservice/BundledService.h"
#include "text/NumberReading.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace {

// State the two callbacks share for one transfer; it lives on SendOnce's stack for the whole of
// curl_easy_perform.
struct Transfer {
    QByteArray* body = nullptr;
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
            // From "HTTP/1.1 200 OK" the code is the text between the first and second blanks,
            // "200"; with no reason phrase it runs to the line's end.
            const QByteArray code = line.mid(firstBlank + 1, end - firstBlank - 1);
            if (!ReadSmallWholeNumber(code))
                return 0;
            // Only a three-character code starting with 1, such as "100", marks an interim answer;
            // "200" or "1000" do not.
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
        const std::size_t kept = static_cast<std::size_t>(transfer->body->size());
        // kept never exceeds maxBodyBytes, so the subtraction cannot wrap: with a bound of 10, 8
        // bytes kept and 5 arriving, 2 are taken and libcurl ends the transfer with a write error.
        const std::size_t take = std::min(total, transfer->maxBodyBytes - kept);
        transfer->body->append(data, static_cast<qsizetype>(take));
        return take;
    } catch (...) {
        return 0;
    }
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool AddHeaders(HeaderList& list, const QList<QByteArray>& lines) {
    for (const QByteArray& line : lines) {
        curl_slist* grown = curl_slist_append(list.get(), line.constData());
        if (!grown)
            return false;
        (void)list.release();
        list.reset(grown);
    }
    return true;
}

HttpOutcome Failed(CURLcode code) {
    HttpOutcome outcome;
    outcome.curlCode = code;
    outcome.errorText = curl_easy_strerror(code);
    return outcome;
}

long Milliseconds(std::chrono::milliseconds duration) {
    // libcurl reads a timeout of 0 as no limit at all, so a zero or negative duration becomes 1 ms
    // instead.
    return static_cast<long>(std::max<long long>(1, duration.count()));
}

void SetMethodAndBody(CURL* curl, const HttpRequest& request) {
    // A GET without a body is a plain GET; a POST sends its body, even an empty one with length 0;
    // a PUT with a body sends it under a custom method; a DELETE without a body only changes the
    // method; a GET with a body sends it under method GET.
    if (request.method == "GET" && request.body.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (request.method == "POST" || !request.body.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        // The size is set before COPYPOSTFIELDS so that libcurl copies exactly that many bytes,
        // zero bytes included.
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.constData());
    }
    if (request.method != "POST")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
}

void SetLimits(CURL* curl, const HttpRequest& request) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(request.connectTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, Milliseconds(request.totalTimeout));
    if (request.stallTimeout.count() > 0) {
        // The stall limit rounds up to whole seconds: 1500 ms gives 2, and anything up to 1000 ms
        // gives 1. Fewer than 1 byte per second for that long ends the transfer.
        const long stallSeconds =
            std::max<long>(1, static_cast<long>((request.stallTimeout.count() + 999) / 1000));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    }
}

// One attempt; the library keeps its own copy of every string option, while the header list
// and the error buffer have to live until the transfer ends.
HttpOutcome SendOnce(const HttpRequest& request) {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return Failed(CURLE_FAILED_INIT);
    HeaderList headers;
    if (!AddHeaders(headers, request.headers))
        return Failed(CURLE_OUT_OF_MEMORY);
    HttpOutcome outcome;
    CURL* curl = easy.get();
    Transfer transfer;
    transfer.body = &outcome.body;
    transfer.maxBodyBytes = request.maxBodyBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    if (!request.target.isEmpty())
        curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, request.target.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    SetMethodAndBody(curl, request);
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (!request.localSocket.isEmpty())
        curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, request.localSocket.constData());
    // Straight to the host: no proxy from the environment or anywhere else.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Redirects and error statuses come back as answers with their bodies, for the caller to
    // judge.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    SetLimits(curl, request);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBodyBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    outcome.curlCode = code;
    long status = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        outcome.status = status;
    if (code != CURLE_OK)
        outcome.errorText = QByteArray(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    return outcome;
}

} // namespace

void InitHttpTransport() {
    // A function-local static runs curl_global_init once, even with concurrent callers; a failure
    // is neither reported nor retried.
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialized;
}

HttpOutcome SendHttpRequest(const HttpRequest& request) {
    try {
        InitHttpTransport();
        HttpOutcome outcome = SendOnce(request);
        // The bundled service was never started, or ended after its idle time.
        if (!request.localSocket.isEmpty() && outcome.curlCode == CURLE_COULDNT_CONNECT &&
            EnsureBundledService(request.localSocket))
            outcome = SendOnce(request);
        return outcome;
    } catch (...) {
        return Failed(CURLE_OUT_OF_MEMORY);
    }
}
