#pragma once

#include "dataservice/TermSignalsData.h"
#include "results/ResultRow.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The columns that exports and copies add after Profitability: "Trend %", "Peak month",
// "Weak spots", "Intent", "Question", "Difficulty" (from an extra source, so often empty), then
// twelve monthly columns headed by month ("Jan 2026"), kept last so that they stay together.
// A cell whose signal is unknown stays empty; a figure is a number.

// One cell of the signal columns.
struct SignalCell {
    enum class Kind { Empty, Number, Text };
    Kind kind = Kind::Empty;
    double number = 0;
    QString text;
};

class SignalColumns {
public:
    // The signals held for a row's Topic (as the screen shows it), or nullptr.
    using Lookup = std::function<const TermSignalsData*(const QString& topic)>;

    static constexpr int kFixedColumns = 6;
    static constexpr int kMonthColumns = 12;
    static constexpr int kColumns = kFixedColumns + kMonthColumns;

    // The twelve months are those up to the latest month any row's signals hold; when none
    // holds a month, the twelve up to the month before Today.
    SignalColumns(const std::vector<ResultRow>& rows, Lookup lookup, QDate today);

    QStringList captions() const;
    // The cells of one row, kColumns of them.
    std::vector<SignalCell> cells(const ResultRow& row) const;

    // The first of the twelve months, as year * 12 + month - 1.
    int firstMonth() const { return firstMonth_; }

private:
    Lookup lookup_;
    int firstMonth_ = 0;
};

// "Jan 2026" for a month given as year * 12 + month - 1.
QString MonthCaption(int monthIndex);
