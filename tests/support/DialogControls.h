#pragma once

#include <QDialog>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <functional>

// A dialog's control found by its object name, as a user's tool would find it: a control the
// dialog no longer names ends the test at once with its name rather than a null pointer.
template <class Control> Control* Find(const QObject& dialog, const char* name) {
    Control* control = dialog.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr)
        qFatal("%s has no control named %s", qPrintable(dialog.objectName()), name);
    return control;
}

// Runs Body once Dialog is shown and ready for input, its control OkName enabled: a dialog that
// fills its controls from an answer keeps them disabled until the answer is in.
inline void WhenReady(QDialog* dialog, std::function<void()> body, const char* okName = "OkBtn") {
    QTimer::singleShot(5, dialog, [dialog, body = std::move(body), okName]() mutable {
        if (dialog->isVisible() && Find<QPushButton>(*dialog, okName)->isEnabled())
            body();
        else
            WhenReady(dialog, std::move(body), okName);
    });
}
