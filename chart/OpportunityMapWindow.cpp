/*
 * Builds the map's window around an OpportunityMapView. A colour-by box passes its choice to the
 * view, a summary line is refreshed on each refreshed signal of the view, and a save button leads
 * through a file dialog to PNG or SVG output. Saving draws the view's current scene again with a
 * title and footer through renderMap, into an image at least 1200 by 900 or an SVG of the window's
 * size, written through QSaveFile. The save dialog is made once and kept, and saveImage reads its
 * chosen filter when a name has no known suffix.
 */
#include "chart/OpportunityMapWindow.h"

#include "chart/WindowRaise.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QVBoxLayout>

namespace {

const char* const kTitle = "Opportunity map";
const char* const kPngFilter = "PNG image (*.png)";
const char* const kSvgFilter = "SVG image (*.svg)";
constexpr QSize kMinimumSize(480, 360);
constexpr QSize kStartSize(760, 560);
constexpr QSize kSmallestPng(1200, 900);

} // namespace

OpportunityMapWindow::OpportunityMapWindow(ResultsTable& table, QItemSelectionModel* selection,
                                           OpportunityMapActions actions, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(QLatin1String(kTitle));
    setAccessibleName(QLatin1String(kTitle));
    setMinimumSize(kMinimumSize);
    resize(kStartSize);

    MapView = new OpportunityMapView(table, selection, std::move(actions), this);
    MapView->setObjectName(QStringLiteral("MapView"));

    SummaryLine = new QLabel(this);
    SummaryLine->setObjectName(QStringLiteral("SummaryLine"));
    SummaryLine->setTextFormat(Qt::PlainText);
    // Ignored horizontally, so a long summary does not set the window's width.
    SummaryLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    SaveOutcome = new QLabel(this);
    SaveOutcome->setObjectName(QStringLiteral("SaveOutcome"));
    SaveOutcome->setTextFormat(Qt::PlainText);
    SaveOutcome->setAccessibleName(QStringLiteral("Save outcome"));

    SaveImageBtn = new QPushButton(QStringLiteral("Save image..."), this);
    SaveImageBtn->setObjectName(QStringLiteral("SaveImageBtn"));
    SaveImageBtn->setAccessibleName(QStringLiteral("Save image"));
    SaveImageBtn->setAutoDefault(false);

    ColourByBox = new QComboBox(this);
    ColourByBox->setObjectName(QStringLiteral("ColourByBox"));
    ColourByBox->setAccessibleName(QStringLiteral("Colour by"));
    // Each item carries the enum value as data and the handler converts it back, so the order of
    // the box need not match the enum.
    ColourByBox->addItem(QStringLiteral("Profitability"),
                         int(OpportunityScene::ColourBy::Profitability));
    ColourByBox->addItem(QStringLiteral("Trend"), int(OpportunityScene::ColourBy::Trend));
    auto* colourByLabel = new QLabel(QStringLiteral("C&olour by:"), this);
    colourByLabel->setBuddy(ColourByBox);
    // Fires on index changes only; the box starts on Profitability, the view's default, so no
    // first call is needed.
    connect(ColourByBox, &QComboBox::currentIndexChanged, this, [this] {
        MapView->setColourBy(OpportunityScene::ColourBy(ColourByBox->currentData().toInt()));
    });

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 0, 12, 10);
    bottom->addWidget(colourByLabel);
    bottom->addWidget(ColourByBox);
    bottom->addWidget(SummaryLine, 1);
    bottom->addWidget(SaveOutcome);
    bottom->addWidget(SaveImageBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(MapView, 1);
    layout->addLayout(bottom);

    ImageSaveDialog = new QFileDialog(this, QStringLiteral("Save image"));
    ImageSaveDialog->setObjectName(QStringLiteral("ImageSaveDialog"));
    ImageSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    ImageSaveDialog->setFileMode(QFileDialog::AnyFile);
    ImageSaveDialog->setNameFilters({QLatin1String(kPngFilter), QLatin1String(kSvgFilter)});
    ImageSaveDialog->setDefaultSuffix(QStringLiteral("png"));
    // Keeps the default suffix in step with the chosen filter, so a name typed without an
    // extension gets the type picked.
    connect(ImageSaveDialog, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        ImageSaveDialog->setDefaultSuffix(
            filter == QLatin1String(kSvgFilter) ? QStringLiteral("svg") : QStringLiteral("png"));
    });

    connect(SaveImageBtn, &QPushButton::clicked, this, &OpportunityMapWindow::SaveImageBtnClick);
    // At construction the view is stale, so the updateSummary below rebuilds the scene through
    // scene(), which emits refreshed and runs updateSummary once more inside the first call.
    connect(MapView, &OpportunityMapView::refreshed, this, &OpportunityMapWindow::updateSummary);
    updateSummary();
}

void OpportunityMapWindow::showAndRaise() {
    ShowAndRaise(this);
}

void OpportunityMapWindow::updateSummary() {
    const OpportunityPoints& points = MapView->scene().points();
    // The label shows the not-shown line when there is one and the summary otherwise, while the
    // accessible name and description carry both either way.
    const QString summary = PlotSummary(points);
    const QString notShown = NotShownLine(points);
    SummaryLine->setText(notShown.isEmpty() ? summary : notShown);
    SummaryLine->setAccessibleName(summary);
    SummaryLine->setAccessibleDescription(notShown);
    MapView->setAccessibleDescription(summary);
}

void OpportunityMapWindow::SaveImageBtnClick() {
    // A cancel, or no chosen file, leaves SaveOutcome as it was.
    if (ImageSaveDialog->exec() != QDialog::Accepted || ImageSaveDialog->selectedFiles().isEmpty())
        return;
    saveImage(ImageSaveDialog->selectedFiles().first());
}

bool OpportunityMapWindow::saveImage(const QString& fileName) {
    QString name = fileName;
    QString suffix = QFileInfo(name).suffix().toLower();
    // The suffix is compared in lower case, so map.PNG counts as PNG. For example, "map" with the
    // SVG filter becomes "map.svg", and "map.jpg" with the PNG filter becomes "map.jpg.png".
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg")) {
        suffix = ImageSaveDialog->selectedNameFilter() == QLatin1String(kSvgFilter)
                     ? QStringLiteral("svg")
                     : QStringLiteral("png");
        name += QLatin1Char('.') + suffix;
    }
    const bool saved = suffix == QLatin1String("svg") ? writeSvg(name) : writePng(name);
    // No dialog: the outcome stands beside the button until the next save.
    const QString shown = QFileInfo(name).fileName();
    SaveOutcome->setText(saved ? QStringLiteral("Saved %1").arg(shown)
                               : QStringLiteral("Could not save %1").arg(shown));
    return saved;
}

QSize OpportunityMapWindow::imageSize(bool png) const {
    // expandedTo takes the larger of each side: a 760 by 560 window gives 1200 by 900, and a 1600
    // by 700 window gives 1600 by 900.
    return png ? size().expandedTo(kSmallestPng) : size();
}

OpportunityMapPainter::Captions OpportunityMapWindow::imageCaptions() const {
    return {QLatin1String(kTitle), ImageFooter(MapView->scene().points())};
}

bool OpportunityMapWindow::writePng(const QString& fileName) {
    // A new QImage holds no set pixels, so it is filled white before the map is drawn over it.
    QImage image(imageSize(true), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter's scope ends it before the image is written, so the whole drawing is in the
        // image.
        QPainter painter(&image);
        MapView->renderMap(painter, QRectF(image.rect()), imageCaptions());
    }
    // Written beside the old file and swapped in only when complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    // commit runs only after a successful write; when it is skipped, the QSaveFile drops its
    // temporary file on destruction.
    return writer.write(image) && file.commit();
}

bool OpportunityMapWindow::writeSvg(const QString& fileName) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QSize size = imageSize(false);
    QSvgGenerator generator;
    generator.setOutputDevice(&file);
    generator.setSize(size);
    // A view box the same size as the picture maps drawing coordinates one to one onto SVG units.
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(QLatin1String(kTitle));
    generator.setResolution(96);
    {
        QPainter painter;
        // Returning here destroys the QSaveFile uncommitted, so no file replaces an earlier one.
        if (!painter.begin(&generator))
            return false;
        // The painter must end, which finishes the SVG document, before the file's state is
        // checked; the inner scope ends it.
        MapView->renderMap(painter, QRectF(QPoint(0, 0), size), imageCaptions());
    }
    // QSvgGenerator reports no write result, so the file's error state stands in for it before
    // committing.
    return file.error() == QFileDevice::NoError && file.commit();
}
