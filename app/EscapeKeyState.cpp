/*
 * Keeps a flag of whether Escape is held, by filtering every event the application dispatches.
 * EscapeKey() creates and installs that filter once, on first call, and returns it unless a
 * replacement state was set.
 */
#include "app/EscapeKeyState.h"

#include <QCoreApplication>
#include <QKeyEvent>

EscapeKeyTracker::EscapeKeyTracker(QObject* parent) : QObject(parent) {}

bool EscapeKeyTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    // A shortcut that takes Escape may leave only this event to be seen for the press.
    case QEvent::ShortcutOverride:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            held_ = true;
        break;
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat sends releases while the key is still down, so only a real release clears
        // the flag.
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            held_ = false;
        break;
    }
    case QEvent::ApplicationDeactivate:
        held_ = false; // the release goes to another program
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

namespace {

EscapeKeyState* g_override = nullptr;

} // namespace

EscapeKeyState& EscapeKey() {
    static EscapeKeyTracker* tracker = [] {
        auto* created = new EscapeKeyTracker(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(created);
        return created;
    }();
    return g_override ? *g_override : *tracker;
}

void SetEscapeKeyState(EscapeKeyState* state) {
    g_override = state;
}
