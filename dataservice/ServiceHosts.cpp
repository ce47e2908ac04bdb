/*
 * Decides once per process where the two services are reached, filling any host the build leaves
 * empty with the bundled service's host and socket.
 */
#include "dataservice/ServiceHosts.h"

#include "BuildConfig.h"
#include "dataservice/BundledService.h"

namespace {

ServiceHosts BuiltInHosts() {
    ServiceHosts hosts(CORVENDI_SUGGESTION_HOST, CORVENDI_SEARCH_HOST);
    if (hosts.suggestion.isEmpty() || hosts.search.isEmpty())
        hosts.localSocket = BundledServiceSocketPath();
    if (hosts.suggestion.isEmpty())
        hosts.suggestion = kBundledServiceHost;
    if (hosts.search.isEmpty())
        hosts.search = kBundledServiceHost;
    return hosts;
}

} // namespace

ServiceHosts& CurrentServiceHosts() {
    static ServiceHosts hosts = BuiltInHosts();
    return hosts;
}

QByteArray LocalSocketForHost(const ServiceHosts& hosts, const QByteArray& host) {
    // Only the exact bundled host string reaches the socket.
    return host == kBundledServiceHost ? hosts.localSocket : QByteArray();
}
