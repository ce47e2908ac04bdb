#pragma once

#include <QByteArray>

// Hands a web address or a mailto: address to the desktop (browser, e-mail program).
// The outcome is never examined. Tests install a recorder instead of the desktop.
class ShellLauncher {
public:
    virtual ~ShellLauncher() = default;
    virtual void open(const QByteArray& target) = 0;
};

ShellLauncher& Shell();
// Replaces the launcher (nullptr restores the desktop's); the caller keeps ownership.
void SetShell(ShellLauncher* launcher);
