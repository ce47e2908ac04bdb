#pragma once

#include <QByteArray>

class ResultsTable;

// The research code reaches the window only through this: it fills the table, writes the one
// status text, lets pending window messages run, and asks whether Escape is held down.
// The main window implements it; tests use fakes.
class ResearchHost {
public:
    virtual ~ResearchHost() = default;
    virtual ResultsTable& resultsTable() = 0;
    virtual void showStatus(const QByteArray& text) = 0;
    virtual void pumpMessages() = 0;
    virtual bool escapeHeld() = 0;
};
