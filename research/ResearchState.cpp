#include "research/ResearchState.h"

QByteArray SeedTopic;
bool StopRequested = false;
