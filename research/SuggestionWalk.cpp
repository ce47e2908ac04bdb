#include "research/SuggestionWalk.h"

#include "research/ResearchHost.h"
#include "research/ResearchState.h"
#include "results/ResultsTable.h"
#include "text/AsciiCase.h"
#include "text/NumberReading.h"
#include "text/TextUtils.h"

#include <charconv>
#include <climits>
#include <exception>
#include <optional>

namespace {

const QByteArray kAnchor(" done ");
const QByteArray kCellOpen("<td>");
const QByteArray kCellClose("</td>");

// The characters of Text from Start (0-based), Count of them, with the forgiving rules the
// readers rely on: a start before the text counts as its first character without shortening
// Count, and anything out of range gives less text or none, never an error.
QByteArray CopyText(const QByteArray& text, qsizetype start, qsizetype count) {
    if (count <= 0)
        return {};
    if (start < 0)
        start = 0;
    if (start >= text.size())
        return {};
    return text.mid(start, std::min(count, text.size() - start));
}

// The lower-cased page from some offset on. Cells are consumed by moving the offset, so a
// page of any length is walked in time proportional to its size.
class WorkingText {
public:
    WorkingText(QByteArray lowered, qsizetype start) : text_(std::move(lowered)), offset_(start) {}

    // Offset of Needle from the current start, or -1. The text never changes, so the last
    // place found stays valid while the start has not passed it, and "none left" stays true:
    // a page whose cells lack one of the tags is still walked in linear time.
    qsizetype find(const QByteArray& needle) const {
        Cache& cache = needle == kCellOpen ? open_ : close_;
        if (cache.at != kNone && (cache.at == kNoneLeft || cache.at >= offset_))
            return cache.at == kNoneLeft ? -1 : cache.at - offset_;
        const qsizetype at = text_.indexOf(needle, offset_);
        cache.at = at < 0 ? kNoneLeft : at;
        return at < 0 ? -1 : at - offset_;
    }
    bool hasCellEnd() const { return find(kCellClose) >= 0; }

    // The cell at the front: from its "<td>" up to, not including, its "</td>". When the
    // "</td>" comes first the cell is empty; a missing "<td>" starts it at the front.
    QByteArray cell() const {
        // In positions from 1 (0 when absent), the cell is the (end - start) characters from
        // the start; a missing "<td>" reads from the first character.
        const qsizetype start = find(kCellOpen) + 1;
        const qsizetype end = find(kCellClose) + 1;
        return CopyText(text_, offset_ + std::max<qsizetype>(start, 1) - 1, end - start);
    }

    // Drops everything up to and including the first "</td>"; false when there is none.
    bool dropThroughCellEnd() {
        const qsizetype close = find(kCellClose);
        if (close < 0)
            return false;
        offset_ += close + kCellClose.size();
        return true;
    }

private:
    static constexpr qsizetype kNone = -2;     // not searched yet
    static constexpr qsizetype kNoneLeft = -1; // no occurrence at or after the start
    struct Cache {
        qsizetype at = kNone;
    };

    QByteArray text_;
    qsizetype offset_;
    mutable Cache open_;
    mutable Cache close_;
};

// What one walk needs to tell whether the table it fills is still its own.
class WalkGuard {
public:
    WalkGuard(ResultsTable& table, ResearchTicket ticket)
        : table_(table), ticket_(ticket), resetGeneration_(table.resetGeneration()) {}

    // Checked after every message pump. A row still being filled must still be there; a
    // complete row may be deleted (the competition filter) without ending the walk.
    std::optional<WalkEnd> endAfterPump(const ResultsTable::RowHandle* rowBeingFilled) const {
        if (!IsNewestResearch(ticket_))
            return WalkEnd::Superseded;
        if (table_.resetGeneration() != resetGeneration_)
            return WalkEnd::Interrupted;
        if (rowBeingFilled && !rowBeingFilled->isValid())
            return WalkEnd::Interrupted;
        return std::nullopt;
    }

private:
    ResultsTable& table_;
    ResearchTicket ticket_;
    quint64 resetGeneration_;
};

// Rows that a walk adds from the lowered page, reading from Start: each pass consumes two
// "</td>" and goes on while a third follows, so n of them give ceil(n / 2) rows.
int CountRowsFrom(const QByteArray& lowered, qsizetype start) {
    qint64 cellEnds = 0;
    for (qsizetype at = lowered.indexOf(kCellClose, start); at >= 0;
         at = lowered.indexOf(kCellClose, at + kCellClose.size()))
        ++cellEnds;
    return static_cast<int>(std::min<qint64>((cellEnds + 1) / 2, INT_MAX));
}

// Shows how far the walk has come, and hides it however the walk ends, unless a newer run
// took over: the display then belongs to that run.
class ProgressDisplay {
public:
    ProgressDisplay(ResearchHost& host, ResearchTicket ticket, int total)
        : host_(host), ticket_(ticket), total_(total) {
        host_.showProgress(0, total_);
    }
    ~ProgressDisplay() {
        if (IsNewestResearch(ticket_))
            host_.hideProgress();
    }
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void rowCompleted() { host_.showProgress(++done_, total_); }

private:
    ResearchHost& host_;
    ResearchTicket ticket_;
    int total_;
    int done_ = 0;
};

} // namespace

int CountWalkRows(const QByteArray& page) {
    const QByteArray lowered = LowerCaseAscii(page);
    const qsizetype anchor = lowered.indexOf(kAnchor);
    return CountRowsFrom(lowered, anchor < 0 ? 0 : anchor);
}

QByteArray ExtractCountText(const QByteArray& cell) {
    const qsizetype close = cell.indexOf("</");
    const qsizetype end = close <= 0 ? cell.size() : close; // exclusive
    const qsizetype nbsp = cell.indexOf("&nbsp;");
    qsizetype start = 0;
    if (nbsp >= 0) {
        start = nbsp + 6;
    } else {
        // No "&nbsp;": the count stands right after the cell's opening tag.
        const qsizetype open = cell.indexOf(kCellOpen);
        start = open >= 0 ? open + kCellOpen.size() : 0;
    }
    return CopyText(cell, start, end - start);
}

QByteArray ExtractAnchorText(const QByteArray& cell) {
    const qsizetype anchorEnd = cell.indexOf("</a>");
    if (anchorEnd < 0)
        return {};
    const QByteArray cut = cell.left(anchorEnd);
    // The link text starts after whichever of the last ">" and the last ";" stands later;
    // with only one of them that one counts, with neither the whole cut is the text.
    const qsizetype tagEnd = cut.lastIndexOf('>');
    const qsizetype entityEnd = cut.lastIndexOf(';');
    const qsizetype delimiter = std::max(tagEnd, entityEnd);
    return cut.mid(delimiter + 1);
}

QByteArray RateProfitability(const QByteArray& demand, const QByteArray& supply) {
    // Keyword effectiveness index: searches squared over competing pages. Without both
    // figures there is no index: a zero would pass for a worthless niche and sort among them.
    const std::optional<std::int64_t> searches = ReadCount(demand);
    const std::optional<std::int64_t> pages = ReadCount(supply);
    if (!searches || !pages)
        return ResultRow::kUnknown;
    const long double squared = static_cast<long double>(*searches) * *searches;
    const long double index = squared / (*pages == 0 ? 1 : *pages);
    // Written with a full stop whatever the C library's locale, then given the regional
    // separator: printf would follow the numeric locale, which need not be the one Qt shows.
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, index, std::chars_format::fixed, 2);
    QByteArray text = written.ec == std::errc()
                          ? QByteArray(buffer, static_cast<qsizetype>(written.ptr - buffer))
                          : QByteArray("0.00");
    const char separator = RegionalDecimalSeparator();
    if (separator != '.')
        text.replace('.', separator);
    return text;
}

WalkEnd WalkSuggestionTable(ResearchHost& host, const QByteArray& page,
                            const SupplyLookupFn& lookupSupply, ResearchTicket ticket) {
    ResultsTable& table = host.resultsTable();
    StopRequested = false;
    table.clear();
    const WalkGuard guard(table, ticket);

    const QByteArray lowered = LowerCaseAscii(page);
    const qsizetype anchor = lowered.indexOf(kAnchor);
    WorkingText work(lowered, anchor < 0 ? 0 : anchor);
    if (!work.hasCellEnd())
        return WalkEnd::Finished;
    ProgressDisplay progress(host, ticket, CountRowsFrom(lowered, anchor < 0 ? 0 : anchor));

    for (;;) {
        std::exception_ptr failure;

        // Count cell: the row appears with its Demand before anything else is read.
        const QByteArray demand = ExtractCountText(work.cell());
        const ResultsTable::RowHandle row = table.appendRow();
        table.appendValue(row, demand);

        // Term cell.
        work.dropThroughCellEnd();
        const QByteArray termCell = work.cell();
        host.pumpMessages();
        if (auto end = guard.endAfterPump(&row))
            return *end;
        const QByteArray topic = ExtractAnchorText(termCell);
        table.setTopic(row, topic);

        host.pumpMessages();
        if (auto end = guard.endAfterPump(&row))
            return *end;
        // A failed step still completes the row, with an empty cell, before the walk ends.
        QByteArray supply;
        try {
            supply = lookupSupply(host, topic);
        } catch (...) {
            failure = std::current_exception();
        }
        if (auto end = guard.endAfterPump(&row))
            return *end;
        table.appendValue(row, supply);

        table.appendValue(row, RateProfitability(demand, supply));
        progress.rowCompleted();

        // The row is complete; move past the term cell.
        const bool more = work.dropThroughCellEnd() && work.hasCellEnd();
        host.pumpMessages();
        if (auto end = guard.endAfterPump(nullptr))
            return *end;
        if (failure)
            std::rethrow_exception(failure);

        host.pumpMessages();
        if (auto end = guard.endAfterPump(nullptr))
            return *end;
        if (host.escapeHeld() || StopRequested || !more)
            return WalkEnd::Finished;
    }
}
