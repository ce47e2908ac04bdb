#pragma once

#include <QString>

// What an export left behind: success, or the reason it failed in words the user can act on.
struct ExportResult {
    bool ok = true;
    QString error;

    static ExportResult success() { return {}; }
    static ExportResult failure(const QString& reason) { return {false, reason}; }
};
