/*
 * Gives one shared, writable pair of hosts, first set from build-time values.
 */
#include "research/ServiceHosts.h"

#include "BuildConfig.h"

ServiceHosts& CurrentServiceHosts() {
    static ServiceHosts hosts{CORVENDI_SUGGESTION_HOST, CORVENDI_SEARCH_HOST};
    return hosts;
}
