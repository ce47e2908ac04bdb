#include "dialogs/OvalButton.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDesignWidth = 64;
constexpr int kDesignHeight = 31;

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
    // The interface font, bold: the design's bold dialog font.
    QFont captionFont = QApplication::font();
    captionFont.setBold(true);
    setFont(captionFont);
}

// The design's size, or as large as the caption needs to lie wholly inside the oval: the
// corners of the caption's box must be within the ellipse, which for a caption of height h in
// an oval of height H asks a width of w / sqrt(1 - (h/H)^2) for a caption of width w.
QSize TOvalButton::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int captionWidth = metrics.horizontalAdvance(text()) + 2; // 1 pixel of room each side
    const int captionHeight = metrics.height();
    const int height = std::max(kDesignHeight, 2 * captionHeight);
    const double ratio = static_cast<double>(captionHeight) / height;
    const int width = static_cast<int>(std::ceil(captionWidth / std::sqrt(1.0 - ratio * ratio)));
    return {std::max(kDesignWidth, width + 2), height}; // the bevel line takes a pixel each side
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
