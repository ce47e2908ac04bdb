#pragma once

// Window tests start the program's forms as start-up does. Header-only: it needs QtWidgets,
// which the shared support library does not link.

#include "app/Forms.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QTest>

// Creates the forms and shows the main window. Tests close the window and show it again, so
// closing it must not end the application.
inline bool ShowProgramWindows() {
    QApplication::setQuitOnLastWindowClosed(false);
    CreateForms();
    Form1->show();
    return QTest::qWaitForWindowExposed(Form1);
}
