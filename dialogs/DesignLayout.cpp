#include "dialogs/DesignLayout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <numeric>

namespace {

int RightGap(const QRect& design, QSize designSize) {
    return designSize.width() - (design.x() + design.width());
}

int BottomGap(const QRect& design, QSize designSize) {
    return designSize.height() - (design.y() + design.height());
}

bool Overlap(int start1, int length1, int start2, int length2) {
    return start1 < start2 + length2 && start2 < start1 + length1;
}

// The controls' indexes in the order of a design coordinate, so a control comes after every
// control that lies before it in that direction.
template <typename Key> QList<int> OrderBy(int count, Key key) {
    QList<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&key](int a, int b) { return key(a) < key(b); });
    return order;
}

} // namespace

DesignLayout::DesignLayout(QWidget* parent, QSize designSize)
    : QLayout(parent), designSize_(designSize) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

DesignLayout::~DesignLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void DesignLayout::addControl(QWidget* control, const QRect& designPlace, Options options) {
    addChildWidget(control);
    controls_.append({new QWidgetItemV2(control), designPlace, options});
    invalidate();
}

void DesignLayout::setCaptionButtons(int count) {
    captionButtons_ = count;
    invalidate();
}

int DesignLayout::titleBarWidth(const QString& caption, int captionButtons) {
    // The window manager draws the caption, usually in a bold interface font, beside the window
    // icon and before its buttons; each button is somewhat wider than a line of that text.
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int ends = 2 * metrics.height();
    const int button = metrics.height() * 3 / 2 + 6;
    return metrics.horizontalAdvance(caption) + ends + captionButtons * button;
}

void DesignLayout::addItem(QLayoutItem* item) {
    const QRect place = item->widget() ? item->widget()->geometry() : item->geometry();
    controls_.append({item, place, {}});
    invalidate();
}

QLayoutItem* DesignLayout::itemAt(int index) const {
    return index >= 0 && index < controls_.size() ? controls_.at(index).item : nullptr;
}

QLayoutItem* DesignLayout::takeAt(int index) {
    if (index < 0 || index >= controls_.size())
        return nullptr;
    QLayoutItem* item = controls_.takeAt(index).item;
    invalidate();
    return item;
}

int DesignLayout::count() const {
    return static_cast<int>(controls_.size());
}

QSize DesignLayout::parentMargins() const {
    const QMargins margins = parentWidget() ? parentWidget()->contentsMargins() : QMargins();
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

// The parent adds its own margins (a box's frame and title) to what its layout asks for.
QSize DesignLayout::sizeHint() const {
    return arrangement().size - parentMargins();
}

QSize DesignLayout::minimumSize() const {
    return sizeHint();
}

Qt::Orientations DesignLayout::expandingDirections() const {
    Qt::Orientations directions;
    for (const Control& control : controls_) {
        if (control.options & StretchWithRightEdge)
            directions |= Qt::Horizontal;
        if (control.options & StretchWithBottomEdge)
            directions |= Qt::Vertical;
    }
    return directions;
}

void DesignLayout::invalidate() {
    arranged_ = false;
    QLayout::invalidate();
}

const DesignLayout::Arrangement& DesignLayout::arrangement() const {
    if (!arranged_) {
        arrangement_ = arrange();
        arranged_ = true;
    }
    return arrangement_;
}

DesignLayout::Arrangement DesignLayout::arrange() const {
    const QMargins margins = parentWidget() ? parentWidget()->contentsMargins() : QMargins();
    // A box's frame or title may need more room than the design leaves above its controls.
    int designLeft = INT_MAX;
    int designTop = INT_MAX;
    for (const Control& control : controls_) {
        designLeft = std::min(designLeft, control.design.x());
        designTop = std::min(designTop, control.design.y());
    }
    QList<QRect> places(count());
    if (places.isEmpty())
        return {places, designSize_};
    const int width = layOutAcross(places, std::max(0, margins.left() - designLeft));
    const int height = layOutDown(places, std::max(0, margins.top() - designTop));
    return {places, QSize(width, height)};
}

// Each control as wide as its text needs, after every control left of it on its row; returns
// the form's width.
int DesignLayout::layOutAcross(QList<QRect>& places, int leastShift) const {
    const int n = count();
    for (const int i : OrderBy(n, [this](int i) { return controls_.at(i).design.x(); })) {
        const Control& control = controls_.at(i);
        int width = control.design.width();
        if (!control.item->isEmpty() && !(control.options & KeepWidth))
            width = std::max(width, control.item->sizeHint().width());
        int shift = leastShift;
        for (int j = 0; j < n; ++j) {
            const QRect& before = controls_.at(j).design;
            if (j != i && before.x() + before.width() <= control.design.x() &&
                Overlap(before.y(), before.height(), control.design.y(), control.design.height()))
                shift = std::max(shift,
                                 places[j].x() + places[j].width() - (before.x() + before.width()));
        }
        places[i] = QRect(control.design.x() + shift, 0, width, 0);
    }
    int width = designSize_.width();
    for (int i = 0; i < n; ++i)
        width = std::max(width, places[i].x() + places[i].width() +
                                    RightGap(controls_.at(i).design, designSize_));
    if (captionButtons_ > 0 && parentWidget())
        width = std::max(width,
                         titleBarWidth(parentWidget()->window()->windowTitle(), captionButtons_));
    int slack = INT_MAX;
    for (int i = 0; i < n; ++i) {
        if (controls_.at(i).options & KeepRightMargin)
            slack = std::min(slack, width - RightGap(controls_.at(i).design, designSize_) -
                                        (places[i].x() + places[i].width()));
    }
    for (int i = 0; i < n; ++i) {
        if (controls_.at(i).options & KeepRightMargin)
            places[i].translate(std::max(0, slack), 0);
        if (controls_.at(i).options & FillToRightMargin)
            places[i].setWidth(
                std::max(places[i].width(),
                         width - RightGap(controls_.at(i).design, designSize_) - places[i].x()));
    }
    return width;
}

// Each control as high as its text needs at its width, below every control above it in its
// column (as the controls now stand); returns the form's height.
int DesignLayout::layOutDown(QList<QRect>& places, int leastShift) const {
    const int n = count();
    for (const int i : OrderBy(n, [this](int i) { return controls_.at(i).design.y(); })) {
        const Control& control = controls_.at(i);
        const QLayoutItem* item = control.item;
        int height = control.design.height();
        if (!item->isEmpty())
            height =
                std::max(height, item->hasHeightForWidth() ? item->heightForWidth(places[i].width())
                                                           : item->sizeHint().height());
        int shift = leastShift;
        for (int j = 0; j < n; ++j) {
            const QRect& above = controls_.at(j).design;
            if (j != i && above.y() + above.height() <= control.design.y() &&
                Overlap(places[j].x(), places[j].width(), places[i].x(), places[i].width()))
                shift = std::max(shift,
                                 places[j].y() + places[j].height() - (above.y() + above.height()));
        }
        places[i].moveTop(control.design.y() + shift);
        places[i].setHeight(height);
    }
    int height = designSize_.height();
    for (int i = 0; i < n; ++i)
        height = std::max(height, places[i].y() + places[i].height() +
                                      BottomGap(controls_.at(i).design, designSize_));
    return height;
}

void DesignLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const Arrangement& laid = arrangement();
    const QMargins margins = parentWidget() ? parentWidget()->contentsMargins() : QMargins();
    const QPoint origin = rect.topLeft() - QPoint(margins.left(), margins.top());
    const QSize whole = rect.size() + parentMargins();
    const int extraWidth = std::max(0, whole.width() - laid.size.width());
    const int extraHeight = std::max(0, whole.height() - laid.size.height());
    for (int i = 0; i < count(); ++i) {
        const Options options = controls_.at(i).options;
        QRect place = laid.places.at(i);
        if (options & FollowRightEdge)
            place.translate(extraWidth, 0);
        if (options & StretchWithRightEdge)
            place.setWidth(place.width() + extraWidth);
        if (options & StretchWithBottomEdge)
            place.setHeight(place.height() + extraHeight);
        // A widget goes where the design puts it, also where its size policy would keep it
        // smaller (a button higher than its text needs).
        QLayoutItem* item = controls_.at(i).item;
        if (QWidget* widget = item->widget()) {
            widget->setGeometry(place.translated(origin));
            // A hidden box lays out its own controls only once shown; they are placed now, so
            // a form is complete as soon as it is created.
            if (QLayout* inner = widget->layout(); inner && !widget->isVisible())
                inner->setGeometry(widget->contentsRect());
        } else
            item->setGeometry(place.translated(origin));
    }
}
