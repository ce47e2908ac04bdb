/*
 * open goes to the desktop's URL handler unless SetShell has installed another launcher.
 */
#include "dialogs/ShellLauncher.h"

#include "text/DisplayText.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

class DesktopShell final : public ShellLauncher {
public:
    void open(const QByteArray& target) override {
        QDesktopServices::openUrl(QUrl(ToDisplayText(target), QUrl::TolerantMode));
    }
};

// Not owned: it must outlive every Shell() call made while it is installed.
ShellLauncher* g_override = nullptr;

} // namespace

ShellLauncher& Shell() {
    static DesktopShell desktop;
    return g_override ? *g_override : desktop;
}

void SetShell(ShellLauncher* launcher) {
    g_override = launcher;
}
