#include "dialogs/OvalButton.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The oval fills the control, less half a pixel all round so the bevel line is not clipped.
QRectF ovalRect(const QRect& bounds) {
    return QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5);
}

} // namespace

TOvalButton::TOvalButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    setText(caption);
    setAccessibleName(caption);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QFont captionFont(QStringLiteral("MS Sans Serif"), 8);
    captionFont.setBold(true);
    setFont(captionFont);
}

QSize TOvalButton::sizeHint() const {
    return {64, 31};
}

bool TOvalButton::hitButton(const QPoint& pos) const {
    QPainterPath oval;
    oval.addEllipse(ovalRect(rect()));
    return oval.contains(QPointF(pos));
}

void TOvalButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TOvalButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TOvalButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF oval = ovalRect(rect());
    const bool sunken = isDown();

    QColor face = palette().color(QPalette::Button);
    if (hovered_ && !sunken)
        face = face.lighter(106);
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawEllipse(oval);

    // The bevel: light on the upper left and dark on the lower right, swapped while pressed.
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Shadow);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(sunken ? dark : light, 1));
    painter.drawArc(oval, 45 * 16, 180 * 16);
    painter.setPen(QPen(sunken ? light : dark, 1));
    painter.drawArc(oval, 225 * 16, 180 * 16);

    QRect captionRect = rect();
    if (sunken)
        captionRect.translate(1, 1);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(captionRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}
