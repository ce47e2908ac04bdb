/*
 * Builds the signal columns that follow Profitability. The constructor asks the lookup about every
 * row once to fix a twelve-month window, captions() names the six fixed columns and then the
 * window's months, and cells() turns one row's signals into kColumns cells. Months are counted as
 * year * 12 + month - 1 throughout, so placing a month in the window is a subtraction. Both the
 * constructor and cells() key the lookup by the topic's display text, so they see the same signals
 * for a row.
 */
#include "results/SignalColumns.h"

#include "text/DisplayText.h"

#include <algorithm>

namespace {

// English month names: the captions are the same whatever the user's language, as the four
// first columns' are.
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kFixedCaptions[SignalColumns::kFixedColumns] = {
    "Trend %", "Peak month", "Weak spots", "Intent", "Question", "Difficulty"};

SignalCell Number(double value) {
    return {SignalCell::Kind::Number, value, {}};
}

SignalCell Text(QString text) {
    return {SignalCell::Kind::Text, 0, std::move(text)};
}

// The index of the last entry in months, or -1 when months is unknown or empty, so that -1 never
// raises the constructor's maximum.
int LatestMonth(const TermSignalsData& data) {
    if (!data.months.known() || data.months.value->empty())
        return -1;
    return data.months.value->back().index();
}

QString IntentText(const IntentGuess& intent) {
    return intent.guessed ? intent.intent + QStringLiteral(" (guessed)") : intent.intent;
}

} // namespace

// Splits the index back into month and year: 24313 % 12 = 1 gives "Feb" and 24313 / 12 = 2026, so
// "Feb 2026".
QString MonthCaption(int monthIndex) {
    return QStringLiteral("%1 %2")
        .arg(QLatin1String(kMonthNames[monthIndex % 12]))
        .arg(monthIndex / 12);
}

SignalColumns::SignalColumns(const std::vector<ResultRow>& rows, Lookup lookup, QDate today)
    : lookup_(std::move(lookup)) {
    int latest = -1;
    if (lookup_)
        for (const ResultRow& row : rows)
            if (const TermSignalsData* data = lookup_(ToDisplayText(row.topic)))
                latest = std::max(latest, LatestMonth(*data));
    // Today's own index is year * 12 + month - 1, so minus 2 gives the month before: in March
    // 2026, 2026 * 12 + 3 - 2 = 24313, February 2026.
    if (latest < 0)
        latest = today.year() * 12 + today.month() - 2; // the month before today's
    // The window ends at latest: with latest February 2026, firstMonth_ is March 2025.
    firstMonth_ = latest - (kMonthColumns - 1);
}

QStringList SignalColumns::captions() const {
    QStringList captions;
    for (const char* caption : kFixedCaptions)
        captions.append(QLatin1String(caption));
    for (int month = 0; month < kMonthColumns; ++month)
        captions.append(MonthCaption(firstMonth_ + month));
    return captions;
}

std::vector<SignalCell> SignalColumns::cells(const ResultRow& row) const {
    // Starts as kColumns empty cells, so a row without signals, or a signal not known, stays
    // empty.
    std::vector<SignalCell> cells(kColumns);
    const TermSignalsData* data = lookup_ ? lookup_(ToDisplayText(row.topic)) : nullptr;
    if (!data)
        return cells;
    if (data->trend.known())
        cells[0] = Number(static_cast<double>(data->trend.value->percent));
    if (data->season.known())
        cells[1] =
            Text(MonthCaption(data->season.value->year * 12 + data->season.value->month - 1));
    if (data->topTen.known())
        cells[2] = Number(data->topTen.value->weakSpots);
    if (data->intent.known())
        cells[3] = Text(IntentText(*data->intent.value));
    if (data->question.known())
        cells[4] = Text(*data->question.value ? QStringLiteral("yes") : QStringLiteral("no"));
    if (data->difficulty.known())
        cells[5] = Number(static_cast<double>(*data->difficulty.value));
    // With firstMonth_ March 2025, January 2026 goes to month column 10, cells[16]; months outside
    // the twelve are dropped.
    if (data->months.known())
        for (const MonthSearches& month : *data->months.value) {
            const int column = month.index() - firstMonth_;
            if (column >= 0 && column < kMonthColumns)
                cells[std::size_t(kFixedColumns + column)] =
                    Number(static_cast<double>(month.searches));
        }
    return cells;
}
