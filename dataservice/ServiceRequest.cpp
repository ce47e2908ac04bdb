/*
 * Sends one of the data service's own requests to the suggestion host with short limits and turns
 * the transport's outcome into a ServiceReply.
 */
#include "dataservice/ServiceRequest.h"

#include "dataservice/BundledService.h"
#include "dataservice/HttpTransport.h"
#include "dataservice/ServiceHosts.h"
#include "log/LogCategories.h"

namespace {

// The service answers these from memory, or after re-reading a few files: a short wait is
// enough, and a window waiting for the answer is never held long.
constexpr std::chrono::milliseconds kConnectTimeout{2'000};
constexpr std::chrono::milliseconds kTotalTimeout{30'000};
constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;

} // namespace

ServiceReply AskDataService(const ServiceHosts& hosts, const QByteArray& method,
                            const QByteArray& path, const QByteArray& body) {
    HttpRequest request;
    request.url = "http://" + hosts.suggestion + path;
    request.method = method;
    request.body = body;
    // Only a request with a body, or any POST, is labelled as JSON; a DELETE without a body sends
    // no Content-Type.
    if (method == "POST" || !body.isEmpty())
        request.headers = {"Content-Type: application/json"};
    request.localSocket = LocalSocketForHost(hosts, hosts.suggestion);
    request.connectTimeout = kConnectTimeout;
    request.totalTimeout = kTotalTimeout;
    request.maxBodyBytes = kMaxAnswerBytes;
    const HttpOutcome outcome = SendHttpRequest(request);
    qCDebug(lcDownload).nospace() << method.constData() << " " << path.constData() << ": curl "
                                  << outcome.curlCode << ", HTTP " << outcome.status;

    ServiceReply reply;
    // Any status line counts as answered, 404 and 500 included.
    reply.answered = outcome.status > 0;
    reply.status = outcome.status;
    reply.body = outcome.body;
    // A refusal is asked for only when the socket was used, since only then could a start have
    // been tried.
    if (!reply.answered && !request.localSocket.isEmpty())
        reply.refusal = BundledServiceRefusal();
    return reply;
}
