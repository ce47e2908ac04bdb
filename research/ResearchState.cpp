/*
 * Holds the state every run shares; each new ticket makes every earlier ticket stale.
 */
#include "research/ResearchState.h"

QByteArray SeedTopic;
bool StopRequested = false;

namespace {

ResearchTicket g_newestTicket = 0;

} // namespace

ResearchTicket BeginResearch() {
    return ++g_newestTicket;
}

bool IsNewestResearch(ResearchTicket ticket) {
    return ticket == g_newestTicket;
}
