#pragma once

#include "dataservice/DataSourcesText.h"

#include <QLabel>

class QThread;

// The permanent label at the right of the status bar that names where the figures on screen
// come from ("Demo data (synthetic)", "Data: DataForSEO · Wikipedia articles"), or that no data
// service answers. It asks the service on a thread of its own, so the window never waits for
// the answer (nor for the service to start); the status text beside it is left alone.
// Assistive technology reads it under a name of its own. Builds that name their service hosts
// have no such service to ask, and no label. Given less room than its text needs, it shows the
// text's start with an ellipsis; its tooltip holds the whole text.
class DataSourcesLabel : public QLabel {
    Q_OBJECT

public:
    explicit DataSourcesLabel(QWidget* parent = nullptr);
    ~DataSourcesLabel() override;

    // Asks the service again; a refresh asked for while one is under way follows it.
    void refresh();
    // After a run: the sources named now are those of the figures on screen.
    void refreshAfterRun();
    // After new settings took effect: until the next run, sources other than those of the
    // figures on screen are named "(from the next run)".
    void refreshForNewSettings();
    // True while an answer is awaited (tests wait for the label to settle).
    bool refreshing() const { return worker_ != nullptr; }

    QSize minimumSizeHint() const override;

signals:
    void refreshed();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startWorker();
    void present(const DataSourcesText& text);

    QThread* worker_ = nullptr;
    bool again_ = false;
    bool newSettings_ = false;  // settings changed since the last run
    QString sourcesOfTheTable_; // the sources named when the last run ended (or at start)
};
