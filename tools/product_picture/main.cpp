// Draws the About box's product picture, 137 by 171 pixels, from the program's own icons and
// name, and writes it as a colour JPEG. The result is committed; the program does not run this.

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

constexpr int kWidth = 137;
constexpr int kHeight = 171;

bool drawIcon(QPainter& painter, const QString& folder, const QString& name, const QRectF& place) {
    QSvgRenderer renderer(folder + QLatin1Char('/') + name);
    if (!renderer.isValid())
        return false;
    renderer.render(&painter, place);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString icons = args.size() > 1 ? args.at(1) : QStringLiteral(PRODUCT_PICTURE_ICONS);
    const QString output = args.size() > 2 ? args.at(2) : QStringLiteral(PRODUCT_PICTURE_OUTPUT);
    QTextStream err(stderr);

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // A box standing upright: a blue front with a lighter spine, on white.
    painter.fillRect(image.rect(), Qt::white);
    const QRectF front(14, 8, 112, 152);
    QPainterPath spine;
    spine.moveTo(front.left(), front.top());
    spine.lineTo(front.left() - 8, front.top() + 6);
    spine.lineTo(front.left() - 8, front.bottom() + 4);
    spine.lineTo(front.left(), front.bottom());
    spine.closeSubpath();
    painter.fillPath(spine, QColor(0x10, 0x28, 0x70));

    QLinearGradient face(front.topLeft(), front.bottomRight());
    face.setColorAt(0.0, QColor(0x30, 0x60, 0xd0));
    face.setColorAt(1.0, QColor(0x10, 0x30, 0x90));
    painter.fillRect(front, face);
    painter.setPen(QPen(QColor(0x08, 0x18, 0x50), 1));
    painter.drawRect(front);

    // The product's name across the top band.
    painter.fillRect(QRectF(front.left(), 16, front.width(), 30), QColor(0xff, 0xd0, 0x20));
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(20);
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(QColor(0x20, 0x10, 0x00));
    painter.drawText(QRectF(front.left(), 16, front.width(), 30), Qt::AlignCenter,
                     QStringLiteral("Corvendi"));

    // The program icon large in the middle, the money bag beside it.
    bool ok = drawIcon(painter, icons, QStringLiteral("app-piechart.svg"), QRectF(36, 56, 64, 64));
    ok = drawIcon(painter, icons, QStringLiteral("app-moneybag.svg"), QRectF(90, 88, 26, 26)) && ok;

    // The five kinds of project along the bottom.
    const char* const projects[] = {"ebook.svg", "article.svg", "ezine.svg", "video.svg",
                                    "software.svg"};
    const double step = (front.width() - 12 - 20) / 4.0;
    double x = front.left() + 6;
    for (const char* project : projects) {
        painter.fillRect(QRectF(x - 1, 129, 22, 22), QColor(0xe8, 0xf0, 0xff));
        ok = drawIcon(painter, icons, QString::fromLatin1(project), QRectF(x, 130, 20, 20)) && ok;
        x += step;
    }

    QFont slogan(QStringLiteral("DejaVu Sans"));
    slogan.setPixelSize(9);
    painter.setFont(slogan);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(front.left(), 118, front.width(), 11), Qt::AlignCenter,
                     QStringLiteral("niche market research"));
    painter.end();

    if (!ok) {
        err << "cannot read the icons in " << icons << "\n";
        return 1;
    }
    if (!image.save(output, "JPEG", 90)) {
        err << "cannot write " << output << "\n";
        return 1;
    }
    // An optional third argument: an enlarged PNG of the written JPEG, to look at it closely.
    if (args.size() > 3) {
        const QImage written(output);
        written.scaled(written.size() * 3).save(args.at(3), "PNG");
    }
    return 0;
}
