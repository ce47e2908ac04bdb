/*
 * Defines the three log categories, each passing only warnings by default.
 */
#include "log/LogCategories.h"

Q_LOGGING_CATEGORY(lcDownload, "corvendi.download", QtWarningMsg)
Q_LOGGING_CATEGORY(lcResults, "corvendi.results", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSignIn, "corvendi.signin", QtWarningMsg)
