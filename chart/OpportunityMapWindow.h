#pragma once

#include "chart/OpportunityMapView.h"

#include <QWidget>

class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;

// The window of the opportunity map: the map, a line that counts the rows it cannot show, and
// the button that saves the map as a picture. It is not modal; closing it only hides it.
class OpportunityMapWindow : public QWidget {
    Q_OBJECT

public:
    OpportunityMapWindow(ResultsTable& table, QItemSelectionModel* selection,
                         OpportunityMapActions actions, QWidget* parent = nullptr);

    // Shows the window, or brings it to the front when it is already shown.
    void showAndRaise();

    // Writes the map to FileName: SVG when its name ends in ".svg", PNG when it ends in ".png";
    // any other name gets the suffix of the file type chosen in the dialog. Returns whether the
    // file was written; a failed save leaves any earlier file as it was.
    bool saveImage(const QString& fileName);
    // The size of a saved picture: the window's, and for PNG at least 1200 by 900.
    QSize imageSize(bool png) const;

    OpportunityMapView* MapView = nullptr;
    QLabel* SummaryLine = nullptr;
    QLabel* SaveOutcome = nullptr;
    QPushButton* SaveImageBtn = nullptr;
    // What the points' colours tell: Profitability or trend.
    QComboBox* ColourByBox = nullptr;
    QFileDialog* ImageSaveDialog = nullptr;

public slots:
    void SaveImageBtnClick();

private:
    void updateSummary();
    bool writePng(const QString& fileName);
    bool writeSvg(const QString& fileName);
    OpportunityMapPainter::Captions imageCaptions() const;
};
