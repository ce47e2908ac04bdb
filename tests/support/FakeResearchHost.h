#pragma once

#include "research/ResearchHost.h"
#include "results/ResultsTable.h"

#include <QByteArray>
#include <functional>
#include <vector>

// A ResearchHost for tests: it owns a results table of its own, records every status text and
// every progress display in order, counts the message pumps and can run the test's own code inside
// each pump (as a window handler would run while a walk pumps messages).
class FakeResearchHost : public ResearchHost {
public:
    ResultsTable& resultsTable() override { return table; }
    void showStatus(const QByteArray& text) override { statusTexts.push_back(text); }
    void pumpMessages() override;
    bool escapeHeld() override;
    void showProgress(int done, int total) override {
        progress.push_back(QByteArray::number(done) + " of " + QByteArray::number(total));
    }
    void hideProgress() override { progress.push_back("hidden"); }

    // The last status text shown, or an empty text when none was.
    QByteArray lastStatus() const {
        return statusTexts.empty() ? QByteArray() : statusTexts.back();
    }

    ResultsTable table;
    std::vector<QByteArray> statusTexts;
    // Every progress shown ("2 of 3") or hidden ("hidden"), in order.
    std::vector<QByteArray> progress;
    int pumpCount = 0;
    // Runs at every pump, after pumpCount has been raised; pumpCount tells which pump it is.
    std::function<void()> onPump;
    // What escapeHeld() answers, and how often it was asked.
    bool escapeIsHeld = false;
    int escapeQueries = 0;
};
