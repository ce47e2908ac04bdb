#include "app/NoSettingsFiles.h"

#include <QSettings>

void KeepNoSettingsFiles() {
    // A folder that cannot exist: a settings file there can be neither made nor read, and
    // QSettings takes that silently (its status says so, which nobody here asks for).
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}
