#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// A dialog's control found by its object name, as a user's tool would find it: a control the
// dialog no longer names ends the test at once with its name rather than a null pointer.
template <class Control> Control* Find(const QObject& dialog, const char* name) {
    Control* control = dialog.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr)
        qFatal("%s has no control named %s", qPrintable(dialog.objectName()), name);
    return control;
}
