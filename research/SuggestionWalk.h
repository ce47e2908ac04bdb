#pragma once

#include <QByteArray>
#include <functional>

class ResearchHost;

using SupplyLookupFn = std::function<QByteArray(ResearchHost&, const QByteArray&)>;

// How a walk ended: by itself (end of page, Stop, Escape), or cut short because a newer walk
// began or the row it was filling left the table while it pumped messages.
enum class WalkEnd { Finished, Superseded };

// Fills the results table from one suggestion page, row by row.
WalkEnd WalkSuggestionTable(ResearchHost& host, const QByteArray& page,
                            const SupplyLookupFn& lookupSupply);
WalkEnd WalkSuggestionTable(ResearchHost& host, const QByteArray& page);

QByteArray ExtractCountText(const QByteArray& cell);
QByteArray ExtractAnchorText(const QByteArray& cell);
QByteArray RateProfitability(const QByteArray& demand, const QByteArray& supply);
