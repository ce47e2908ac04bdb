#pragma once

#include <QLoggingCategory>

// The program's log categories, all defined here. The window stays silent about failed
// downloads, saves and loads; these say why. They are quiet by default (only warnings pass, and
// the program logs at debug level); QT_LOGGING_RULES="corvendi.*=true" turns them on.

// Each page download: the address, curl's outcome and the HTTP status.
Q_DECLARE_LOGGING_CATEGORY(lcDownload)

// Each results-file save or load that did not go through, with the reason.
Q_DECLARE_LOGGING_CATEGORY(lcResults)

// Each account sign-in (Google Ads) that did not go through, with the reason; never a token.
Q_DECLARE_LOGGING_CATEGORY(lcSignIn)
