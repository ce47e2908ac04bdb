#pragma once

#include <QStringView>

namespace market {

// Which of "." and "," a file uses as its decimal mark, the other one grouping thousands.
// Unknown until the file's figures tell.
enum class DecimalMark { Unknown, Dot, Comma };

// A figure cell of an import file, read.
struct FigureReading {
    enum Outcome { Read, Missing, Unreadable, Ambiguous };
    Outcome outcome = Unreadable;
    long long value = 0; // when Read: 0 to Market::kMaxCount
    bool capped = false; // the cell said more than Market::kMaxCount, so Value is the cap
    // The reading rests on the decimal mark given: "12,100" is 12100 only where "," groups
    // thousands, "2.900" is 2900 only where "." does.
    bool dependsOnMark = false;
    // What the cell itself shows of the file's decimal mark: "1.230.000" and "0,45" show a
    // decimal comma, "1,230,000" and "8.5" a decimal dot; "12,100" shows nothing.
    DecimalMark shows = DecimalMark::Unknown;
};

// Reads the figures keyword tools write: "12100"; thousands grouped with commas, dots, blanks
// (no-break and narrow ones too) or apostrophes ("12,100", "2.900", "12 100", "12'100"); "10K",
// "1.5M", "2B"; ranges "1K – 10K" or "10-100" (en dash, em dash or hyphen) and open ranges
// "10,000+", which count as their lower bound so no figure claims more than its source. Fractions
// are rounded down and only stand before K, M or B.
//
// A separator is a decimal mark when its digits cannot be a group (not exactly three of them,
// or it comes last after the other separator: "1.234,5"), and groups thousands when it repeats
// ("1.230.000") or precedes the other one. A lone "." or "," before exactly three digits is
// settled by Mark; with Mark unknown a comma groups thousands (as English tools write them) and
// a dot leaves the figure Ambiguous. A blank cell or a lone dash is Missing; "<10", "n/a", a
// sign, a lone decimal figure, a percentage and anything else is Unreadable.
FigureReading ReadFigure(QStringView cell, DecimalMark mark = DecimalMark::Unknown);

// A workbook's number cell ("2900", "1.5E+6", "12.7"): the number, rounded down; a negative or
// non-numeric one is Unreadable.
FigureReading ReadNumberCell(QStringView cell);

} // namespace market
