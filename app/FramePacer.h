#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

// Repaints a window at most once per frame of the screen (at most 60 times a second), however
// often its contents change in between. A research run changes the table and the status text
// many times between two frames and pumps messages after each change; without this, every
// pump would repaint the window.
//
// Qt asks a window to repaint with one pending update request that gathers every change made
// meanwhile. The pacer lets that request through when a frame interval has passed since the
// last one, and otherwise holds it and sends it again once the interval is over: nothing is
// lost, it is only painted together with what comes after. Exposing the window (another
// window moved away) repaints at once as before. Other events are not touched, so every pump
// still handles input.
class FramePacer : public QObject {
    Q_OBJECT

public:
    // BeforeFrame runs just before each repaint: state that is cheap to change but costly to
    // show is handed to the widgets there, once per frame.
    FramePacer(QWidget* window, std::function<void()> beforeFrame = {});

    // Asks for a repaint at the next frame even if no widget changed.
    void requestFrame();

    static int frameIntervalMs(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sendHeldRequest();

    QWidget* window_;
    std::function<void()> beforeFrame_;
    QElapsedTimer sinceFrame_;
    QTimer heldRequest_;
    bool inFrame_ = false;
    bool frameRequested_ = false;
};
