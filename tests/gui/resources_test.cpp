// Every picture the windows name is in the resources and renders at the size it is used at.

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QSet>
#include <QtTest>

class ResourcesTest : public QObject {
    Q_OBJECT

private slots:
    // Nothing else of the windows' library is linked here, so its resources are registered by
    // hand; the program registers them when the About box's unit is linked in.
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    void picturesRender_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::newRow("program icon") << ":/icons/app-piechart.svg" << 32;
        QTest::newRow("small icon") << ":/icons/app-moneybag.svg" << 16;
        for (const char* name : {"ebook", "article", "ezine", "video", "software", "stop"})
            QTest::newRow(name) << QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)) << 24;
        for (const char* name :
             {"page", "door", "floppy", "folder-open", "question", "globe", "bulb", "bin"})
            QTest::newRow(name) << QStringLiteral(":/icons/menu-%1.svg").arg(QLatin1String(name))
                                << 16;
    }

    void picturesRender() {
        QFETCH(QString, path);
        QFETCH(int, size);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QImage image = QIcon(path).pixmap(size, size).toImage();
        QVERIFY2(!image.isNull(), "the SVG image plugin must be present");
        QCOMPARE(image.size(), QSize(size, size));
        // The renderer drew the picture, not a blank or a flat placeholder.
        QSet<QRgb> colours;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                colours.insert(image.pixel(x, y));
        QVERIFY(colours.size() > 2);
    }

    void productPictureIsAColourJpegOfItsSize() {
        QImageReader reader(QStringLiteral(":/pictures/product.jpg"));
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), QSize(137, 171));
        QVERIFY(!image.isGrayscale());
    }
};

QTEST_MAIN(ResourcesTest)
#include "resources_test.moc"
