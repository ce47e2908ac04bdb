#pragma once

#include "research/ResearchState.h"

#include <QByteArray>
#include <functional>

class ResearchHost;

using SupplyLookupFn = std::function<QByteArray(ResearchHost&, const QByteArray&)>;

// How a walk ended.
enum class WalkEnd {
    Finished,    // end of the page, Stop or Escape
    Interrupted, // the table was emptied or reloaded, or the row being filled was deleted
    Superseded,  // a newer run began
};

// Fills the results table from one suggestion page, row by row.
WalkEnd WalkSuggestionTable(ResearchHost& host, const QByteArray& page,
                            const SupplyLookupFn& lookupSupply, ResearchTicket ticket);

// How many rows a walk of Page adds when nothing stops it early: one per pair of cells, read
// the way the walk reads them. Takes time linear in the page.
int CountWalkRows(const QByteArray& page);

QByteArray ExtractCountText(const QByteArray& cell);
QByteArray ExtractAnchorText(const QByteArray& cell);
// Demand squared over Supply (a Supply of 0 counting as 1), with two decimals and the regional
// decimal separator; "?" when either figure does not read as a count.
QByteArray RateProfitability(const QByteArray& demand, const QByteArray& supply);
