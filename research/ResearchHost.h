#pragma once

#include <QByteArray>

class ResultsTable;

// The research code reaches the window only through this: it fills the table, writes the one
// status text, shows how far a walk has come, lets pending window messages run, and asks
// whether Escape is held down. The main window implements it; tests use fakes.
class ResearchHost {
public:
    virtual ~ResearchHost() = default;
    virtual ResultsTable& resultsTable() = 0;
    virtual void showStatus(const QByteArray& text) = 0;
    virtual void pumpMessages() = 0;
    virtual bool escapeHeld() = 0;

    // A walk's progress: Done of Total rows completed. Shown from the moment a walk has its
    // page until hideProgress; a host without a progress display ignores both.
    virtual void showProgress(int done, int total) {
        (void)done;
        (void)total;
    }
    virtual void hideProgress() {}
    // Brings what shows the table and the progress up to date at once, where a display would
    // otherwise catch up at its next frame: called before a run's final status, so that
    // whoever reads the window when it says the run is over finds every row in place.
    virtual void settleDisplay() {}
    // The application-wide hourglass while a run started by Start works; hosts without a
    // cursor ignore it.
    virtual void showBusy(bool /*busy*/) {}
};
