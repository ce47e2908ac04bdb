#include "research/ResearchSession.h"

#include "research/ResearchHost.h"
#include "research/ResearchRun.h"
#include "research/SupplyLookup.h"
#include "results/ResultsTable.h"

#include <utility>

ResearchSession::ResearchSession(ResearchHost& host, std::function<void()> closeWindow)
    : host_(host), supplyLookup_(LookupSupply), windowClose_(std::move(closeWindow)) {}

void ResearchSession::setSupplyLookup(SupplyLookupFn lookup) {
    supplyLookup_ = lookup ? std::move(lookup) : SupplyLookupFn(LookupSupply);
}

void ResearchSession::pressStop() {
    StopRequested = true;
    host_.pumpMessages();
}

std::optional<ResearchTicket> ResearchSession::openRoad(const SeedSource& seed) {
    // The run counts from the command: a newer one handled in the pumps below takes over.
    const ResearchTicket ticket = BeginResearch();
    pressStop();
    if (!IsNewestResearch(ticket))
        return std::nullopt;
    const std::optional<QByteArray> topic = seed();
    if (!topic)
        return std::nullopt;
    SeedTopic = *topic;
    if (SeedTopic.isEmpty())
        return std::nullopt;
    host_.pumpMessages();
    if (!IsNewestResearch(ticket))
        return std::nullopt;
    return ticket;
}

void ResearchSession::runWithProgress() {
    const ResearchTicket ticket = BeginResearch();
    RunScope busy(windowClose_);
    pressStop();
    if (!IsNewestResearch(ticket))
        return; // a newer command ran inside the pump and owns the table now
    host_.showStatus("Research on progress...");
    ++runsBegun_;
    host_.pumpMessages();
    if (!IsNewestResearch(ticket))
        return;
    host_.showBusy(true);

    bool failed = false;
    WalkEnd end = WalkEnd::Finished;
    try {
        end = ResearchTopic(host_, SeedTopic, supplyLookup_, ticket);
    } catch (...) {
        failed = true;
    }
    // A walk cut short by a newer run, or by its table being emptied or reloaded, no longer
    // owns the rows: taking one out now could remove a row the user loaded or researched.
    if (end == WalkEnd::Finished)
        removeSeedRow();
    host_.showBusy(false);
    // The final status is set last, once the table shows its final rows, so that it never
    // announces a table still catching up. After a newer run the status bar tells that run's
    // outcome, not this one's.
    if (failed || end != WalkEnd::Superseded) {
        host_.settleDisplay();
        host_.showStatus(failed ? "Research canceled." : "Research Done!");
    }
    host_.pumpMessages();
}

WalkEnd ResearchSession::runQuietly(ResearchTicket ticket) {
    RunScope busy(windowClose_);
    ++runsBegun_;
    return ResearchTopic(host_, SeedTopic, supplyLookup_, ticket);
}

void ResearchSession::removeSeedRow() {
    ResultsTable& table = host_.resultsTable();
    const int rows = table.count();
    for (int i = 0; i < rows; ++i) {
        if (table.rowAt(i).topic == SeedTopic) {
            table.deleteRow(i);
            return;
        }
    }
}
