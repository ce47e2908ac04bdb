#include "dataservice/ServiceRequest.h"

#include "dataservice/BundledService.h"
#include "dataservice/ServiceHosts.h"
#include "log/LogCategories.h"

#include <curl/curl.h>

#include <memory>

namespace {

// The service answers these from memory, or after re-reading a few files: a short wait is
// enough, and a window waiting for the answer is never held long.
constexpr long kConnectTimeoutMs = 2'000;
constexpr long kTotalTimeoutMs = 30'000;
constexpr qsizetype kMaxAnswerBytes = 4 * 1024 * 1024;

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* userData) {
    auto* body = static_cast<QByteArray*>(userData);
    const std::size_t total = size * count;
    if (body->size() + static_cast<qsizetype>(total) > kMaxAnswerBytes)
        return 0;
    body->append(data, static_cast<qsizetype>(total));
    return total;
}

ServiceReply Perform(const QByteArray& url, const QByteArray& localSocket, const QByteArray& method,
                     const QByteArray& body, CURLcode& code) {
    ServiceReply reply;
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        code = CURLE_FAILED_INIT;
        return reply;
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"));
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    if (!localSocket.isEmpty())
        curl_easy_setopt(handle, CURLOPT_UNIX_SOCKET_PATH, localSocket.constData());
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    if (method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body.constData());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &KeepBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
    code = curl_easy_perform(handle);
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) {
        reply.answered = true;
        reply.status = status;
    }
    return reply;
}

} // namespace

ServiceReply AskDataService(const ServiceHosts& hosts, const QByteArray& method,
                            const QByteArray& path, const QByteArray& body) {
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialized;
    const QByteArray host = hosts.suggestion;
    const QByteArray localSocket = LocalSocketForHost(hosts, host);
    const QByteArray url = "http://" + host + path;
    CURLcode code = CURLE_OK;
    ServiceReply reply = Perform(url, localSocket, method, body, code);
    if (!localSocket.isEmpty() && code == CURLE_COULDNT_CONNECT &&
        EnsureBundledService(localSocket))
        reply = Perform(url, localSocket, method, body, code);
    qCDebug(lcDownload).nospace() << method.constData() << " " << path.constData() << ": curl "
                                  << code << ", HTTP " << reply.status;
    return reply;
}
