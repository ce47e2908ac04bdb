#pragma once

#include <QObject>

// Whether the Escape key is held down, as of the last key event the application handled.
class EscapeKeyState {
public:
    virtual ~EscapeKeyState() = default;
    virtual bool escapeHeld() const = 0;
};

// Follows Escape's presses and releases across every window of the application.
class EscapeKeyTracker final : public QObject, public EscapeKeyState {
    Q_OBJECT
public:
    explicit EscapeKeyTracker(QObject* parent = nullptr);
    bool escapeHeld() const override { return held_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool held_ = false;
};

// The application-wide state; installs the tracker on first use.
EscapeKeyState& EscapeKey();
// Replaces the state (nullptr restores the tracker); the caller keeps ownership.
void SetEscapeKeyState(EscapeKeyState* state);
