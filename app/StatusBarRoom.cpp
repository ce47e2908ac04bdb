#include "app/StatusBarRoom.h"

#include "app/StatusLine.h"

#include <QEvent>
#include <QLayout>
#include <QStatusBar>

#include <algorithm>

namespace {

// The status line draws its text this far from its left edge; a little room is kept after it.
constexpr int kStatusTextIndent = 2;
constexpr int kStatusTextEnd = 4;

} // namespace

StatusBarRoom::StatusBarRoom(QStatusBar* bar, StatusLine* status, QWidget* label)
    : QObject(bar), bar_(bar), status_(status), label_(label) {
    connect(status_, &StatusLine::textChanged, this, &StatusBarRoom::share);
    bar_->installEventFilter(this);
    label_->installEventFilter(this);
    for (QWidget* child : bar_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != label_ && child != status_)
            child->installEventFilter(this); // the progress bar, which shows during a run
}

bool StatusBarRoom::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::LayoutRequest: // the label's text changed, or what it needs
        if (watched == bar_)
            share();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        share();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void StatusBarRoom::share() {
    if (label_->isHidden() || !bar_->isVisible())
        return;
    if (QLayout* layout = bar_->layout())
        layout->activate();
    // The label's right edge and the status line's left edge stay put; what lies between the
    // status line and the label (spacing, the progress bar) keeps its width.
    const int between = label_->x() - (status_->x() + status_->width());
    const int statusNeeds = status_->contentsMargins().left() + kStatusTextIndent +
                            status_->fontMetrics().horizontalAdvance(status_->text()) +
                            kStatusTextEnd;
    const int room = label_->x() + label_->width() - status_->x() - statusNeeds - between;
    const int limit = room >= label_->sizeHint().width() ? QWIDGETSIZE_MAX : std::max(0, room);
    if (label_->maximumWidth() != limit)
        label_->setMaximumWidth(limit);
}
