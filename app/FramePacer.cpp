#include "app/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFastestFramesPerSecond = 60.0;

} // namespace

FramePacer::FramePacer(QWidget* window, std::function<void()> beforeFrame)
    : QObject(window), window_(window), beforeFrame_(std::move(beforeFrame)) {
    heldRequest_.setSingleShot(true);
    heldRequest_.setTimerType(Qt::PreciseTimer);
    connect(&heldRequest_, &QTimer::timeout, this, &FramePacer::sendHeldRequest);
    window_->installEventFilter(this);
}

int FramePacer::frameIntervalMs(const QWidget* window) {
    double rate = kFastestFramesPerSecond;
    if (const QWindow* handle = window->windowHandle(); handle && handle->screen()) {
        const double screenRate = handle->screen()->refreshRate();
        if (screenRate >= 1.0)
            rate = std::min(rate, screenRate);
    }
    return static_cast<int>(std::ceil(1000.0 / rate));
}

void FramePacer::requestFrame() {
    if (frameRequested_)
        return;
    frameRequested_ = true;
    // A posted update request reaches the filter like Qt's own.
    QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::UpdateRequest || inFrame_)
        return false;
    const qint64 interval = frameIntervalMs(window_);
    if (sinceFrame_.isValid() && sinceFrame_.elapsed() < interval) {
        if (!heldRequest_.isActive())
            heldRequest_.start(static_cast<int>(interval - sinceFrame_.elapsed()));
        return true; // held: the changes stay marked and are painted with the next frame
    }
    heldRequest_.stop();
    sinceFrame_.start();
    frameRequested_ = false;
    if (beforeFrame_) {
        // Widgets that repaint at once when changed (a progress bar does) are painted within
        // this frame rather than held for the next.
        inFrame_ = true;
        beforeFrame_();
        inFrame_ = false;
    }
    return false; // the window repaints everything marked since the last frame
}

void FramePacer::sendHeldRequest() {
    sinceFrame_.invalidate();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
}
