// Renders the program's SVG icon as the square PNG files of the desktop's icon theme, one per
// size asked for. Run by the build, so the installed pictures always match the SVG:
//   app_icon <icon.svg> <output folder> <name> <size>...
// writes <output folder>/<size>x<size>/apps/<name>.png for each size.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

bool readSize(const QString& text, int& size) {
    bool ok = false;
    size = text.toInt(&ok);
    return ok && size >= 1 && size <= 1024;
}

QImage render(QSvgRenderer& renderer, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    // Nothing is shown: the build may run where there is no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        err << "usage: app_icon <icon.svg> <output folder> <name> <size>...\n";
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid()) {
        err << "app_icon: cannot read " << args[1] << "\n";
        return 1;
    }
    for (qsizetype i = 4; i < args.size(); ++i) {
        int size = 0;
        if (!readSize(args[i], size)) {
            err << "app_icon: not a size: " << args[i] << "\n";
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString file = folder + QLatin1Char('/') + args[3] + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !render(renderer, size).save(file, "PNG")) {
            err << "app_icon: cannot write " << file << "\n";
            return 1;
        }
    }
    return 0;
}
