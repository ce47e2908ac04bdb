#pragma once

// Driving modal dialogs from window tests: the test's code runs inside the dialog's own modal
// loop, and a safety timer ends every dialog still shown so a failed check cannot hang the test.
// Header-only: it needs QtWidgets, which the shared support library does not link.

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

namespace modal {

// Hides every dialog still shown, message boxes included, ending their modal loops.
inline void closeAllDialogs() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
}

// Shows Dialog modally and runs Body inside its loop. Returns the modal result. A dialog left
// open by Body is closed by the safety timer, and the test fails.
inline int execWith(QDialog* dialog, const std::function<void()>& body,
                    std::chrono::milliseconds safetyAfter = std::chrono::seconds(20)) {
    QTimer::singleShot(0, dialog, body);
    bool fired = false;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&fired] {
        fired = true;
        closeAllDialogs();
    });
    safety.start(safetyAfter);
    const int result = dialog->exec();
    if (fired)
        QTest::qFail("a dialog was still open when the safety timer fired", __FILE__, __LINE__);
    return result;
}

// Runs Body once Dialog is shown: a command may pump messages before it opens its dialog, and
// Body must not run in that pump.
inline void whenShown(QDialog* dialog, std::function<void()> body) {
    QTimer::singleShot(0, dialog, [dialog, body = std::move(body)]() mutable {
        if (dialog->isVisible())
            body();
        else
            whenShown(dialog, std::move(body));
    });
}

// The message box shown at the moment, or nullptr.
inline QMessageBox* visibleMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// While alive, answers every message box that appears by calling Seen with it, then closing it.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(std::function<void(QMessageBox*)> seen) : seen_(std::move(seen)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QMessageBox* box = visibleMessageBox()) {
                seen_(box);
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(20);
    }

private:
    std::function<void(QMessageBox*)> seen_;
    QTimer timer_;
};

} // namespace modal
