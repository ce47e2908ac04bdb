#pragma once

#include "chart/OpportunityMapPainter.h"
#include "chart/OpportunityScene.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QItemSelectionModel;
class ResultsTable;
class TermSignalsStore;

// What the map asks of the window that owns the table.
struct OpportunityMapActions {
    // Select the row in the table and scroll it into view.
    std::function<void(int row)> selectRow;
    // Narrow the research to the row's topic, as a double-click on the row does.
    std::function<void(int row)> narrowResearch;
};

// The map itself: one point per row of the results table whose Demand and Supply read. It
// learns of changes only from the table's model signals and rebuilds at most once per frame of
// the screen, however many rows changed meanwhile; while hidden it only notes that it is stale.
class OpportunityMapView : public QWidget {
    Q_OBJECT

public:
    OpportunityMapView(ResultsTable& table, QItemSelectionModel* selection,
                       OpportunityMapActions actions, QWidget* parent = nullptr);

    // The scene as it stands after any pending change has been taken in.
    const OpportunityScene& scene();
    // Whether a table change waits for the next refresh.
    bool isStale() const { return stale_; }

    // The table row of the point under Position (widget coordinates), or -1.
    int rowAt(const QPointF& position);
    // Where the point of a row is drawn, in widget coordinates; nothing when it is not plotted.
    std::optional<QPointF> positionOfRow(int row);
    // What hovering the point of Row shows: Topic, Demand, Supply and Profitability, and with a
    // store of signals the term's trend, season and weak spots.
    QString describeRow(int row) const;

    // Where the terms' signals come from; without, the map colours by Profitability only and
    // its tooltip has no signals.
    void setSignals(TermSignalsStore* store);
    // Colours the points by Profitability or by trend; colouring by trend asks the store for the
    // signals of every term it does not hold yet.
    void setColourBy(OpportunityScene::ColourBy colourBy);
    OpportunityScene::ColourBy colourBy() const { return colourBy_; }
    int hoveredRow() const;
    // The table row whose point is marked as the table's selection, or -1.
    int selectedRow() const;

    // Draws the map into Painter over Area, with the captions a saved image carries.
    void renderMap(QPainter& painter, const QRectF& area,
                   const OpportunityMapPainter::Captions& captions);

signals:
    // A refresh took in the table's changes.
    void refreshed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void watchTable();
    void tableChanged();
    void refresh();
    void takeInChanges();
    void addTrends(OpportunityPoints& points) const;
    void askForSignals();
    void setHovered(int point);
    int selectedPoint() const;
    QRectF plotArea() const;

    QPointer<ResultsTable> table_;
    QPointer<QItemSelectionModel> selection_;
    QPointer<TermSignalsStore> signals_;
    OpportunityScene::ColourBy colourBy_ = OpportunityScene::ColourBy::Profitability;
    OpportunityMapActions actions_;
    OpportunityScene scene_;
    OpportunityMapPainter painter_;
    QTimer refreshTimer_;
    bool stale_ = true;
    int hoveredPoint_ = -1;
};
