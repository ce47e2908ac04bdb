#pragma once

#include <QByteArray>
#include <QtGlobal>

// The state every research run shares. ResearchSession (research/ResearchSession.h) holds the
// rules for changing it; the walk reads it.

// The text that the next run starts from; "learn" once the main window exists.
extern QByteArray SeedTopic;

// Raised by the Stop button, cleared by every walk when it begins, read after every row.
extern bool StopRequested;

// Every command that starts a run takes a ticket when it begins. Window messages run inside a
// run, so a newer command can begin while an older run is still on the call stack; the older
// run then gives up at its next message pump instead of writing into the newer run's table.
using ResearchTicket = quint64;
ResearchTicket BeginResearch();
bool IsNewestResearch(ResearchTicket ticket);
