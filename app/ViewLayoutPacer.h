#pragma once

#include <QObject>

class FramePacer;
class QAbstractItemView;

// Lays a results view out again at most once per frame while rows pour in.
//
// A tree view answers every inserted row by laying out all its rows again at the next message
// pump, through a zero-delay timer of its own. A run inserts a row and pumps several times a
// row, so a long run would lay the view out once per row, each time over every row. The pacer
// lets that timer find the view "not shown", which Qt answers by keeping the layout pending
// (and laying it out wherever it is needed first: painting, hit tests, scrolling), and lays
// the view out itself just before the next frame is painted.
//
// Only while the model has changed since the last layout: a layout starts other timers of the
// view (it looks for more rows to fetch), and holding those too would lay the view out again
// at the next frame, and again, for as long as the window is open.
class ViewLayoutPacer : public QObject {
    Q_OBJECT

public:
    ViewLayoutPacer(QAbstractItemView* view, FramePacer* frames);

    // Called just before a frame: lays the view out if a layout was put off since the last.
    void layOutBeforeFrame();
    // Lays the view out now, also when its own delayed layout has not come due yet.
    void layOutNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void modelChanged();

    QAbstractItemView* view_;
    FramePacer* frames_;
    bool layoutDue_ = false;
    bool modelChanged_ = false;
};
