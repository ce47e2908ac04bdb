#include "app/ProgramIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// A QIcon made of two SVG files keeps only one picture for every size, so each picture is drawn
// at its sizes here and the icon picks the one drawn for the size asked.
QPixmap render(const QString& svg, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    icon.addPixmap(render(QStringLiteral(":/icons/app-moneybag.svg"), 16));
    // The installed icon's sizes, so a task bar shows the same picture as the menu.
    for (int size : {32, 48, 64, 128, 256})
        icon.addPixmap(render(QStringLiteral(":/icons/app-piechart.svg"), size));
    return icon;
}
