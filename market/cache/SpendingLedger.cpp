/*
 * Records what paid provider calls cost in a ledger file of its own, which every process spending
 * for the user shares, and answers the day and month sums that the caps are checked against.
 * reserve() and carryOver() run in BEGIN IMMEDIATE transactions, so once one holds the write lock
 * another process's reservation waits for it. A reservation is written at its estimate before the
 * call and stays counted that way until settle() writes the cost. A ledger that failed to open
 * stays closed, with problem_ saying why, until reserve() reopens it from the folder that open()
 * stored. Every public method takes the mutex; sums() expects it held.
 */
#include "cache/SpendingLedger.h"

#include "cache/SqliteFile.h"
#include "cache/SqliteReason.h"
#include "cache/SqliteStatement.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace market {

namespace {

// A ledger that could not be opened is tried again at most this often.
constexpr auto kReopenEvery = std::chrono::seconds(5);
// Sums of exact cents must not trip a cap they only reach.
constexpr double kCapMargin = 1e-9;

// "2026-12-13" in local time: the user's day is what the day cap means.
std::string Today() {
    // Local time through localtime_r, which writes into parts, so concurrent calls share no
    // buffer; the day string is the key every row is summed and grouped by.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// Keeps the first eight characters (year, dash, month, dash) and appends 01. Because these strings
// sort as text in the order of their days, day>=first-of-month takes the whole month.
std::string FirstOfMonth(const std::string& today) {
    return today.substr(0, 8) + "01";
}

// A cap of 0 or less never blocks. For example, cap 5.00 with 4.99 spent and 0.01 estimated sums
// to about 5.00, which reaches the cap but, within the margin, does not pass it.
bool Passes(double cap, double total) {
    return cap > 0 && total > cap + kCapMargin;
}

// cost_usd stays null until settle() writes it. cache_hits holds one row per day and provider.
// carried_over gets a row once the legacy file has been carried over, which stops it being read
// again.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS spending(
  id INTEGER PRIMARY KEY, at INTEGER NOT NULL, day TEXT NOT NULL, provider TEXT NOT NULL,
  estimate_usd REAL NOT NULL, cost_usd REAL, requests INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS spending_day_costs ON spending(day, cost_usd, estimate_usd);
CREATE TABLE IF NOT EXISTS cache_hits(
  day TEXT NOT NULL, provider TEXT NOT NULL, hits INTEGER NOT NULL,
  PRIMARY KEY(day, provider)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS carried_over(source TEXT NOT NULL);
)";

// An unsettled row counts at its estimate: its call may have been made and billed. The index on
// (day, cost_usd, estimate_usd) answers it without reading the rows.
const char* const kSpentSince =
    "SELECT coalesce(sum(coalesce(cost_usd, estimate_usd)), 0) FROM spending WHERE day>=?1";

// The rows an earlier version kept in its cache file: its ledger and its cache hits.
struct LegacyRows {
    struct Call {
        long long at;
        std::string day;
        std::string provider;
        double cost;
    };
    struct Hits {
        std::string day;
        std::string provider;
        long long hits;
    };
    std::vector<Call> calls;
    std::vector<Hits> hits;
};

// Read-only, so the legacy file is never changed. A missing table leaves its statement empty and
// its loop reads nothing. The handle is closed even after a failed open, since sqlite3_open_v2 may
// allocate one anyway, and closing null does nothing.
LegacyRows ReadLegacyRows(const std::string& path) {
    LegacyRows rows;
    sqlite3* legacy = nullptr;
    if (sqlite3_open_v2(path.c_str(), &legacy, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        SqliteStatement calls(legacy, "SELECT at, day, provider, cost_usd FROM ledger");
        while (calls.row())
            rows.calls.push_back({calls.columnInteger(0), calls.columnText(1), calls.columnText(2),
                                  calls.columnReal(3)});
        SqliteStatement hits(legacy, "SELECT day, provider, hits FROM cache_hits");
        while (hits.row())
            rows.hits.push_back({hits.columnText(0), hits.columnText(1), hits.columnInteger(2)});
    }
    sqlite3_close_v2(legacy);
    return rows;
}

} // namespace

// XDG_STATE_HOME counts only when it is an absolute path. An unset or empty HOME falls back to
// Qt's homePath().
std::string SpendingLedger::DefaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/corvendi";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] != '\0' ? home : QDir::homePath().toStdString()) +
           "/.local/state/corvendi";
}

// Sets problem_, the text that problem() returns and that reserve() hands back in a refused
// reservation.
void SpendingLedger::fail(const std::string& reason) {
    problem_ = "spending ledger not writable: " + path_ + ": " + reason;
}

// Folder and legacy path are kept so that reserve() can reopen the ledger later.
bool SpendingLedger::open(const std::string& folder, const std::string& legacyCache) {
    std::lock_guard lock(mutex_);
    folder_ = folder;
    legacyCache_ = legacyCache;
    path_ = folder + "/" + kFileName;
    return openFolder();
}

// The chmod result is ignored, so a folder the process cannot restrict is still used. A carry-over
// that fails does not fail the open: it is tried again on the next open.
bool SpendingLedger::openFolder() {
    db_.close();
    if (!QDir().mkpath(QString::fromStdString(folder_))) {
        fail("cannot create the folder " + folder_);
        return false;
    }
    ::chmod(folder_.c_str(), 0700);
    std::string reason;
    if (!openFile(reason)) {
        db_.close();
        fail(reason);
        return false;
    }
    carryOver(legacyCache_);
    problem_.clear();
    return true;
}

// 0600 keeps the ledger readable by its owner only.
bool SpendingLedger::openFile(std::string& reason) {
    if (!db_.open(path_, kSchema, reason))
        return false;
    ::chmod(path_.c_str(), 0600);
    return true;
}

// Runs inside the open, with the mutex already held by the caller. The count is read inside the
// transaction, so a second process starting at the same time waits and then sees the mark. A
// failed query also rolls back.
void SpendingLedger::carryOver(const std::string& legacyCache) {
    // Asked inside the transaction: two services starting together carry it over once.
    if (!db_.exec("BEGIN IMMEDIATE"))
        return;
    {
        SqliteStatement done(db_, "SELECT count(*) FROM carried_over");
        if (!done.row() || done.columnInteger(0) > 0) {
            db_.exec("ROLLBACK");
            return;
        }
    }
    const LegacyRows rows =
        ::access(legacyCache.c_str(), F_OK) == 0 ? ReadLegacyRows(legacyCache) : LegacyRows{};
    SqliteStatement call(db_, "INSERT INTO spending(at, day, provider, estimate_usd, cost_usd, "
                              "requests) VALUES(?1, ?2, ?3, ?4, ?4, 1)");
    for (const LegacyRows::Call& c : rows.calls)
        call.integer(1, c.at).text(2, c.day).text(3, c.provider).real(4, c.cost).run();
    SqliteStatement hits(db_, "INSERT OR REPLACE INTO cache_hits VALUES(?1, ?2, ?3)");
    for (const LegacyRows::Hits& h : rows.hits)
        hits.text(1, h.day).text(2, h.provider).integer(3, h.hits).run();
    SqliteStatement mark(db_, "INSERT INTO carried_over VALUES(?1)");
    if (mark.text(1, legacyCache).run())
        db_.exec("COMMIT");
    else
        db_.exec("ROLLBACK");
}

bool SpendingLedger::isOpen() {
    std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

std::string SpendingLedger::filePath() {
    std::lock_guard lock(mutex_);
    return path_;
}

std::string SpendingLedger::problem() {
    std::lock_guard lock(mutex_);
    return problem_;
}

// Two queries over the same index: from today, and from the first of the month. Both count
// unsettled rows at their estimate.
SpentSoFar SpendingLedger::sums() {
    const std::string today = Today();
    SpentSoFar spent;
    SqliteStatement day(db_, kSpentSince);
    if (day.text(1, today).row())
        spent.today = day.columnReal(0);
    SqliteStatement month(db_, kSpentSince);
    if (month.text(1, FirstOfMonth(today)).row())
        spent.month = month.columnReal(0);
    return spent;
}

// Reads the sums and inserts the reservation inside one BEGIN IMMEDIATE transaction, so no other
// process can reserve between this check and this insert. The day cap is checked first, so a call
// over both caps reports "day". A failed COMMIT is rolled back and reported as a problem, with no
// id returned.
SpendingLedger::Reservation SpendingLedger::reserve(const std::string& provider, double estimate,
                                                    double dayCap, double monthCap) {
    std::lock_guard lock(mutex_);
    Reservation reservation;
    // The user may have mended the folder or the file since: try it once more, now and then,
    // since a lock held elsewhere makes every try wait.
    const auto now = std::chrono::steady_clock::now();
    // The throttle applies only while closed and only when open() gave a folder; reopen attempts
    // are spaced kReopenEvery apart, because each one may wait on a busy lock.
    if (db_ == nullptr && !folder_.empty() && now >= nextOpen_) {
        nextOpen_ = now + kReopenEvery;
        openFolder();
    }
    if (db_ == nullptr) {
        reservation.problem =
            problem_.empty() ? "spending ledger not writable: none opened" : problem_;
        return reservation;
    }
    if (!db_.exec("BEGIN IMMEDIATE")) {
        fail(SqliteReason(db_));
        reservation.problem = problem_;
        return reservation;
    }
    const SpentSoFar spent = sums();
    if (Passes(dayCap, spent.today + estimate))
        reservation.cap = "day";
    else if (Passes(monthCap, spent.month + estimate))
        reservation.cap = "month";
    if (!reservation.cap.empty()) {
        db_.exec("ROLLBACK");
        return reservation;
    }
    SqliteStatement add(db_, "INSERT INTO spending(at, day, provider, estimate_usd) "
                             "VALUES(?1, ?2, ?3, ?4)");
    const bool added = add.integer(1, static_cast<long long>(std::time(nullptr)))
                           .text(2, Today())
                           .text(3, provider)
                           .real(4, estimate)
                           .run();
    // The rowid of the new row, read before the commit, is the id that settle() later updates.
    const long long id = sqlite3_last_insert_rowid(db_);
    if (!added || !db_.exec("COMMIT")) {
        fail(SqliteReason(db_));
        db_.exec("ROLLBACK");
        reservation.problem = problem_;
        return reservation;
    }
    // A successful write clears any earlier problem.
    problem_.clear();
    reservation.id = id;
    return reservation;
}

// Id 0 is the empty reservation, so nothing is written. A failed update leaves cost_usd null,
// which keeps the row counting at its estimate.
void SpendingLedger::settle(long long id, double costUsd, long long requests) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr || id == 0)
        return;
    SqliteStatement settle(db_, "UPDATE spending SET cost_usd=?1, requests=?2 WHERE id=?3");
    if (!settle.real(1, costUsd).integer(2, requests).integer(3, id).run())
        fail(SqliteReason(db_));
}

// Estimate and cost are 0, so the row adds only to requests and lookups. The insert's result is
// ignored.
void SpendingLedger::recordFree(const std::string& provider, long long requests) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr)
        return;
    SqliteStatement add(db_, "INSERT INTO spending(at, day, provider, estimate_usd, cost_usd, "
                             "requests) VALUES(?1, ?2, ?3, 0, 0, ?4)");
    add.integer(1, static_cast<long long>(std::time(nullptr)))
        .text(2, Today())
        .text(3, provider)
        .integer(4, requests)
        .run();
}

// Upsert: the first hits of the day insert the row, and later ones add to it.
void SpendingLedger::recordCacheHits(const std::string& provider, long long hits) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr || hits <= 0)
        return;
    SqliteStatement add(db_, "INSERT INTO cache_hits VALUES(?1, ?2, ?3) ON CONFLICT(day, "
                             "provider) DO UPDATE SET hits = hits + ?3");
    add.text(1, Today()).text(2, provider).integer(3, hits).run();
}

ProviderUsage SpendingLedger::usageToday(const std::string& provider) {
    std::lock_guard lock(mutex_);
    ProviderUsage usage;
    if (db_ == nullptr)
        return usage;
    const std::string today = Today();
    // Lookups count every row of the day, free ones included; spentUsd counts unsettled rows at
    // their estimate.
    SqliteStatement calls(db_, "SELECT coalesce(sum(requests), 0), count(*), "
                               "coalesce(sum(coalesce(cost_usd, estimate_usd)), 0) FROM spending "
                               "WHERE day=?1 AND provider=?2");
    if (calls.text(1, today).text(2, provider).row()) {
        usage.requests = calls.columnInteger(0);
        usage.lookups = calls.columnInteger(1);
        usage.spentUsd = calls.columnReal(2);
    }
    SqliteStatement hits(db_, "SELECT hits FROM cache_hits WHERE day=?1 AND provider=?2");
    // No row for today leaves cacheHits at 0.
    if (hits.text(1, today).text(2, provider).row())
        usage.cacheHits = hits.columnInteger(0);
    return usage;
}

SpentSoFar SpendingLedger::spent() {
    std::lock_guard lock(mutex_);
    // A closed ledger reports zero spent.
    return db_ != nullptr ? sums() : SpentSoFar{};
}

} // namespace market
