#include "app/ViewLayoutPacer.h"

#include "app/FramePacer.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>

ViewLayoutPacer::ViewLayoutPacer(QAbstractItemView* view, FramePacer* frames)
    : QObject(view), view_(view), frames_(frames) {
    // The results view keeps its model for life; these are the changes a view lays out anew for.
    const QAbstractItemModel* model = view_->model();
    Q_ASSERT(model != nullptr);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                        &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        connect(model, signal, this, &ViewLayoutPacer::modelChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ViewLayoutPacer::modelChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &ViewLayoutPacer::modelChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ViewLayoutPacer::modelChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &ViewLayoutPacer::modelChanged);
    view_->installEventFilter(this);
}

void ViewLayoutPacer::modelChanged() {
    modelChanged_ = true;
}

bool ViewLayoutPacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_ || event->type() != QEvent::Timer || !view_->isVisible() || !modelChanged_)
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
    modelChanged_ = false;
    view_->doItemsLayout();
}
