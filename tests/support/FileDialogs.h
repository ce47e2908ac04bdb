#pragma once

// Driving a menu command's file dialog from window tests. Header-only: it needs QtWidgets,
// which the shared support library does not link.

#include "support/ModalDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

namespace modal {

// Runs Command (a menu handler) and, once its file dialog is the active modal window, Body
// with that dialog. Command presses Stop, and so pumps messages, before the dialog opens: the
// dialog is looked for by a polling timer rather than by waiting inside a pump. Returns whether
// Body ran; a safety timer closes whatever stays open. Every message box shown meanwhile is
// handed to OnMessageBox (which may press one of its buttons) and then closed.
inline bool withFileDialog(const std::function<void()>& command,
                           const std::function<void(QFileDialog*)>& body,
                           const std::function<void(QMessageBox*)>& onMessageBox = {}) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        ran = true;
        body(dialog);
    });
    poll.start();
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &closeAllDialogs);
    safety.start(20000);
    {
        MessageBoxAnswerer answerer([&](QMessageBox* box) {
            if (onMessageBox)
                onMessageBox(box);
        });
        command();
    }
    return ran;
}

// Types Name into the dialog's file name field, as the user would. (selectFile() leaves a
// field that has the focus alone.)
inline void typeName(QFileDialog* dialog, const QString& name) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(name);
}

// Types Name and presses the dialog's accepting button.
inline void choose(QFileDialog* dialog, const QString& name) {
    typeName(dialog, name);
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, reached as "Save"/"Open" is
}

} // namespace modal
