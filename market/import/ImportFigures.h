#pragma once

#include <QStringView>

namespace market {

// A figure cell of an import file, read.
struct FigureReading {
    enum Outcome { Read, Missing, Unreadable };
    Outcome outcome = Unreadable;
    long long value = 0; // when Read: 0 to Market::kMaxCount
    bool capped = false; // the cell said more than Market::kMaxCount, so Value is the cap
};

// Reads the figures keyword tools write: "12100", "12,100", "12 100" (also with no-break or narrow
// blanks between the groups), "10K", "1.5M", and ranges "1K – 10K" or "10-100" (en dash, em dash
// or hyphen), which count as their lower bound so no figure claims more than its source. Fractions
// are rounded down. A blank cell or a lone dash is Missing; "<10", "n/a", a sign, a lone decimal
// figure and anything else is Unreadable.
FigureReading ReadFigure(QStringView cell);

} // namespace market
