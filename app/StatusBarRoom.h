#pragma once

#include <QObject>

class QStatusBar;
class QWidget;
class StatusLine;

// Shares the status bar between the status text and the label beside it: the status text (the
// progress and outcome of a run) is shown whole, and the label takes what is left, eliding its
// own text when that is less than it needs. Nothing is laid out again while the label fits
// beside the text.
class StatusBarRoom : public QObject {
public:
    StatusBarRoom(QStatusBar* bar, StatusLine* status, QWidget* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void share();

    QStatusBar* bar_;
    StatusLine* status_;
    QWidget* label_;
};
