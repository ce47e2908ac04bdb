#pragma once

#include <QByteArray>

// The text that the next run starts from; "learn" once the main window exists.
extern QByteArray SeedTopic;

// Raised by the Stop button, cleared by every walk when it begins, read after every row.
extern bool StopRequested;
