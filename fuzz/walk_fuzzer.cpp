// The suggestion walk on any page, with an instant supply lookup whose answers come from the
// input and with the commands a user can give while a walk pumps messages: sort, delete a
// row, File > Clear, a newer run, Stop and Escape.
//  - The walk ends, and adds the rows CountWalkRows announces (fewer only when something
//    stopped it early); its progress counts its completed rows out of that number.
//  - Every row it completes has its three values: the Demand, the Supply that the one lookup
//    of that row answered, and RateProfitability of the two.
//  - One lookup per completed row (a walk that gives way during a lookup leaves one more).
//  - No row gets a fourth value; no walk adds a row once a newer run has begun; after Stop or
//    Escape a walk completes at most the row it was on.
#include "fuzz/FuzzCheck.h"
#include "research/ResearchHost.h"
#include "research/ResearchState.h"
#include "research/SuggestionWalk.h"
#include "results/ResultsTable.h"

#include <QLocale>
#include <QObject>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

enum class Command { Nothing, Sort, DeleteRow, Clear, NewerRun, Stop, Escape };

constexpr int kMaxCommands = 24;
constexpr int kMaxNestedRuns = 2;

// What one walk on the stack has done so far.
struct WalkRecord {
    int expectedRows = 0; // CountWalkRows of its page
    int rowsAdded = 0;
    int lookups = 0;
    bool disturbed = false; // a command or a failed lookup came while it ran
    int completions = 0;
    bool superseded = false;    // a newer run began inside it
    int completionsAtStop = -1; // completions when Stop or Escape was given to it
    QByteArray lastTopicLookedUp;
    QByteArray lastSupply;
    bool lookupPending = false; // a lookup answered and its row has not had its Supply yet
};

class FuzzHost : public ResearchHost {
public:
    explicit FuzzHost(FuzzedDataProvider& input) : input_(input) {
        QObject::connect(&table_, &ResultsTable::rowsInserted, [this] { rowInserted(); });
        QObject::connect(&table_, &ResultsTable::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex&) { changed(from); });
    }

    ResultsTable& resultsTable() override { return table_; }
    void showStatus(const QByteArray&) override {}
    void showProgress(int done, int total) override {
        FUZZ_CHECK(!walks_.empty());
        const WalkRecord& walk = walks_.back();
        FUZZ_CHECK(total == walk.expectedRows);
        FUZZ_CHECK(done == walk.completions);
        FUZZ_CHECK(done >= 0 && done <= total);
    }

    bool escapeHeld() override {
        const bool held = escapeHeld_;
        escapeHeld_ = false; // a held key is seen by the next sample only
        return held;
    }

    void pumpMessages() override {
        if (commands_ >= kMaxCommands || input_.remaining_bytes() == 0)
            return;
        ++commands_;
        const Command command = input_.PickValueInArray(
            {Command::Nothing, Command::Nothing, Command::Sort, Command::DeleteRow, Command::Clear,
             Command::NewerRun, Command::Stop, Command::Escape});
        if (command != Command::Nothing) {
            for (WalkRecord& walk : walks_)
                walk.disturbed = true;
        }
        switch (command) {
        case Command::Nothing:
            break;
        case Command::Sort:
            table_.sortByColumn(input_.ConsumeIntegralInRange(0, 3));
            break;
        case Command::DeleteRow:
            if (table_.count() > 0)
                table_.deleteRow(input_.ConsumeIntegralInRange(0, table_.count() - 1));
            break;
        case Command::Clear:
            table_.clear();
            break;
        case Command::NewerRun:
            if (static_cast<int>(walks_.size()) <= kMaxNestedRuns)
                newerRun();
            break;
        case Command::Stop:
            StopRequested = true;
            markStop();
            break;
        case Command::Escape:
            escapeHeld_ = true;
            markStop();
            break;
        }
    }

    // The lookup answers from the input at once; now and then it pumps, or fails.
    QByteArray lookup(const QByteArray& topic) {
        if (input_.ConsumeBool())
            pumpMessages();
        WalkRecord& walk = walks_.back();
        ++walk.lookups;
        walk.lastTopicLookedUp = topic;
        walk.lookupPending = true;
        if (input_.ConsumeIntegralInRange(0, 15) == 0) {
            walk.lastSupply = QByteArray(); // the row's Supply cell stays empty
            walk.disturbed = true;
            throw std::runtime_error("lookup failed");
        }
        const std::string answer = input_.ConsumeRandomLengthString(12);
        walk.lastSupply = QByteArray(answer.data(), static_cast<qsizetype>(answer.size()));
        const QByteArray supply = walk.lastSupply;
        if (input_.ConsumeBool())
            pumpMessages(); // may begin a newer run: no reference into walks_ past this
        return supply;
    }

    QByteArray Page() {
        const std::string page = input_.ConsumeRandomLengthString(2048);
        return QByteArray(page.data(), static_cast<qsizetype>(page.size()));
    }

    // A command that starts a run opens as every road does: it takes its ticket, presses Stop
    // (whose pump may bring yet another command) and walks its page unless a newer command
    // took over meanwhile. The page comes at once; the download is not what is tested here.
    void newerRun() {
        const ResearchTicket ticket = BeginResearch();
        for (WalkRecord& walk : walks_)
            walk.superseded = true;
        StopRequested = true;
        pumpMessages();
        const QByteArray page = Page();
        if (IsNewestResearch(ticket))
            runWalk(page, ticket);
    }

    void runWalk(const QByteArray& page, ResearchTicket ticket) {
        walks_.emplace_back();
        walks_.back().expectedRows = CountWalkRows(page);
        walks_.back().disturbed = escapeHeld_; // a key still held is seen by this walk too
        WalkEnd end = WalkEnd::Finished;
        bool failed = false;
        try {
            end = WalkSuggestionTable(
                *this, page,
                [this](ResearchHost&, const QByteArray& topic) { return lookup(topic); }, ticket);
        } catch (const std::runtime_error&) {
            failed = true;
        }
        const WalkRecord walk = walks_.back();
        walks_.pop_back();

        // CountWalkRows tells how many rows a walk adds when nothing stops it early.
        FUZZ_CHECK(walk.rowsAdded <= walk.expectedRows);
        if (!walk.disturbed && !failed && end == WalkEnd::Finished)
            FUZZ_CHECK(walk.rowsAdded == walk.expectedRows && walk.completions == walk.rowsAdded);
        // One lookup per completed row; a walk that gives way may leave one lookup whose row
        // it never completed, and so may one whose lookup failed.
        const bool gaveWay = failed || end != WalkEnd::Finished;
        FUZZ_CHECK(walk.lookups == walk.completions ||
                   (gaveWay && walk.lookups == walk.completions + 1));
        // After Stop or Escape only the row in progress is completed.
        if (walk.completionsAtStop >= 0 && !walk.superseded)
            FUZZ_CHECK(walk.completions <= walk.completionsAtStop + 1);
        for (const ResultRow& row : table_.rows())
            FUZZ_CHECK(row.values.size() <= 3);
    }

private:
    void markStop() {
        if (!walks_.empty() && walks_.back().completionsAtStop < 0)
            walks_.back().completionsAtStop = walks_.back().completions;
    }

    void rowInserted() {
        FUZZ_CHECK(!walks_.empty());
        FUZZ_CHECK(!walks_.back().superseded);
        ++walks_.back().rowsAdded;
    }

    void changed(const QModelIndex& at) {
        if (walks_.empty() || !at.isValid())
            return;
        WalkRecord& walk = walks_.back();
        const ResultRow& row = table_.rowAt(at.row());
        FUZZ_CHECK(!walk.superseded);
        if (at.column() == ResultsTable::SupplyColumn) {
            // The Supply is the answer of this row's own lookup.
            FUZZ_CHECK(walk.lookupPending);
            FUZZ_CHECK(row.topic == walk.lastTopicLookedUp);
            FUZZ_CHECK(SameText(row.values.value(ResultRow::Supply), walk.lastSupply));
            walk.lookupPending = false;
        } else if (at.column() == ResultsTable::ProfitabilityColumn) {
            FUZZ_CHECK(row.values.size() == 3);
            FUZZ_CHECK(SameText(
                row.values[ResultRow::Profitability],
                RateProfitability(row.values[ResultRow::Demand], row.values[ResultRow::Supply])));
            ++walk.completions;
        }
    }

    FuzzedDataProvider& input_;
    ResultsTable table_;
    std::vector<WalkRecord> walks_;
    int commands_ = 0;
    bool escapeHeld_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QLocale::setDefault(QLocale::c());
    StopRequested = false;
    FuzzedDataProvider input(data, size);
    FuzzHost host(input);
    const QByteArray page = host.Page();
    host.runWalk(page, BeginResearch());
    return 0;
}
