#pragma once

#include <QString>

// True when another instance of the program already runs for this user on this desktop.
// Otherwise this process now holds the desktop's instance lock until it ends.
// A failure inside the guard counts as "no other instance".
bool FindPreviousInstance();

// Where the instance that holds the lock takes the requests of later starts (InstanceRequests.h):
// a local socket beside the lock, of this user and desktop alone.
QString InstanceRequestChannel();
