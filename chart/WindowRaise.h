#pragma once

#include <QWidget>

// Shows a tool window of the main window, or brings it to the front when it is already shown,
// restored if it was minimised.
inline void ShowAndRaise(QWidget* window) {
    window->show();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}
