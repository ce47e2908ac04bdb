#include "app/ViewLayoutPacer.h"

#include "app/FramePacer.h"

#include <QAbstractItemView>
#include <QEvent>

ViewLayoutPacer::ViewLayoutPacer(QAbstractItemView* view, FramePacer* frames)
    : QObject(view), view_(view), frames_(frames) {
    view_->installEventFilter(this);
}

bool ViewLayoutPacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_ || event->type() != QEvent::Timer || !view_->isVisible())
        return false;
    // The view's timers only skip their work for a hidden view in one place: the delayed
    // layout, which then stays pending. Every other timer does what it always does.
    view_->setAttribute(Qt::WA_WState_Visible, false);
    static_cast<QObject*>(view_)->event(event);
    view_->setAttribute(Qt::WA_WState_Visible, true);
    layoutDue_ = true;
    frames_->requestFrame();
    return true;
}

void ViewLayoutPacer::layOutBeforeFrame() {
    if (layoutDue_)
        layOutNow();
}

void ViewLayoutPacer::layOutNow() {
    layoutDue_ = false;
    view_->doItemsLayout();
}
