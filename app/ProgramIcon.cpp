#include "app/ProgramIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// A QIcon made from the SVG file would scale one rendering for every size; drawn at each size
// here, the small sizes are as sharp as the installed PNG files.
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
    // The installed icon's sizes, each drawn as the build draws the installed files, so a
    // title bar and a task bar show the very picture the desktop's menu shows.
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(render(QStringLiteral(":/icons/app-piechart.svg"), size));
    return icon;
}
