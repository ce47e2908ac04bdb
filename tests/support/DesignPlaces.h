#pragma once

// Window tests: a control at its design place, grown to what its text needs in the font it is
// shown in (the design was drawn for a narrower font). Header-only: it needs QtWidgets.

#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>

// Empty when Control starts no earlier than its design place and is at least as large as the
// design makes it and as its text needs; otherwise what is wrong, naming the control.
inline QString DesignPlaceFault(const QWidget* control, const QRect& design) {
    const QSize hint = control->sizeHint();
    const int width =
        control->hasHeightForWidth() ? design.width() : std::max(design.width(), hint.width());
    const int height = std::max(design.height(), control->hasHeightForWidth()
                                                     ? control->heightForWidth(control->width())
                                                     : hint.height());
    const QRect place = control->geometry();
    if (place.x() >= design.x() && place.y() >= design.y() && place.width() >= width &&
        place.height() >= height)
        return {};
    return QStringLiteral("%1 at %2,%3 %4x%5; design %6,%7 %8x%9, text needs %10x%11")
        .arg(control->objectName())
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height())
        .arg(design.x())
        .arg(design.y())
        .arg(design.width())
        .arg(design.height())
        .arg(hint.width())
        .arg(hint.height());
}

#define QVERIFY_DESIGN_PLACE(control, design)                                                      \
    do {                                                                                           \
        const QString fault = DesignPlaceFault((control), (design));                               \
        QVERIFY2(fault.isEmpty(), qPrintable(fault));                                              \
    } while (false)
