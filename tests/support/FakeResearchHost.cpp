/*
 * Counts pumps and escape queries, running the test's pump hook.
 */
#include "support/FakeResearchHost.h"

void FakeResearchHost::pumpMessages() {
    ++pumpCount;
    if (onPump)
        onPump();
}

bool FakeResearchHost::escapeHeld() {
    ++escapeQueries;
    return escapeIsHeld;
}
