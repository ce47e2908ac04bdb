#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <functional>

class ResearchHost;

using SupplyLookupFn = std::function<QByteArray(ResearchHost&, const QByteArray&)>;

// Every command that starts a run takes a ticket when it begins. Window messages run inside a
// run, so a newer command can begin while an older run is still on the call stack; the older
// run then gives up at its next message pump instead of writing into the newer run's table.
using ResearchTicket = quint64;
ResearchTicket BeginResearch();
bool IsNewestResearch(ResearchTicket ticket);

// How a walk ended.
enum class WalkEnd {
    Finished,    // end of the page, Stop or Escape
    Interrupted, // the table was emptied or reloaded, or the row being filled was deleted
    Superseded,  // a newer run began
};

// Fills the results table from one suggestion page, row by row.
WalkEnd WalkSuggestionTable(ResearchHost& host, const QByteArray& page,
                            const SupplyLookupFn& lookupSupply, ResearchTicket ticket);
WalkEnd WalkSuggestionTable(ResearchHost& host, const QByteArray& page,
                            const SupplyLookupFn& lookupSupply);
WalkEnd WalkSuggestionTable(ResearchHost& host, const QByteArray& page);

// How many rows a walk of Page adds when nothing stops it early: one per pair of cells, read
// the way the walk reads them. Takes time linear in the page.
int CountWalkRows(const QByteArray& page);

QByteArray ExtractCountText(const QByteArray& cell);
QByteArray ExtractAnchorText(const QByteArray& cell);
QByteArray RateProfitability(const QByteArray& demand, const QByteArray& supply);
