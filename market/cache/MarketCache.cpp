/*
 * Keeps provider answers and signals in a SQLite file, one row per provider, kind, normalised
 * term, country and language, stamped with the time stored. open creates the folder and opens the
 * file; when that fails, it sets the file aside and starts a new one. While no file is open,
 * lookups find nothing and writes are dropped. Lookups ignore rows older than the kind's lifetime,
 * and each write of answers and signals is one transaction. Suggestions and page counts are turned
 * into text for the value column and back. One mutex serialises every use of the database.
 */
#include "cache/MarketCache.h"

#include "TermCase.h"
#include "cache/SqliteFile.h"
#include "cache/SqliteReason.h"
#include "cache/SqliteStatement.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace market {

namespace {

constexpr const char* kFileName = "market-cache.sqlite";

long long NowSeconds() {
    return static_cast<long long>(std::time(nullptr));
}

// A rename that fails with EEXIST rather than replace the file at To. Where the file system
// cannot rename so, a name found free just before is taken.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only EINVAL and ENOSYS lead to the fallback; any other errno, EEXIST included, is left for
    // the caller to read.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::access(to.c_str(), F_OK) == 0) {
        // Set to EEXIST so SetAside tries the next name, just as when renameat2 refuses.
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Suggestions kept as "searches<TAB>term" lines; "?" for a term without a figure.
std::string JoinSuggestions(const std::vector<Suggestion>& rows) {
    std::string out;
    for (const Suggestion& s : rows)
        out +=
            (s.searches < 0 ? std::string("?") : std::to_string(s.searches)) + "\t" + s.term + "\n";
    return out;
}

std::vector<Suggestion> SplitSuggestions(const std::string& text) {
    std::vector<Suggestion> rows;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // Only the first tab splits, so a term keeps any later tab. A line without a tab is
        // dropped, and a figure that is not a number reads as 0 through atoll.
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        Suggestion s;
        s.term = line.substr(tab + 1);
        const std::string figure = line.substr(0, tab);
        s.searches = figure == "?" ? kNoSearches : std::atoll(figure.c_str());
        rows.push_back(std::move(s));
    }
    return rows;
}

// The signals key begins with the columns findSignals filters on: term, country, language, kind.
// The answers key covers the five columns findValue matches.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS answers(
  provider TEXT NOT NULL, kind INTEGER NOT NULL, term TEXT NOT NULL, country TEXT NOT NULL,
  language TEXT NOT NULL, stored_at INTEGER NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY(provider, kind, term, country, language)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS signals(
  provider TEXT NOT NULL, kind INTEGER NOT NULL, term TEXT NOT NULL, country TEXT NOT NULL,
  language TEXT NOT NULL, stored_at INTEGER NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY(term, country, language, kind, provider)) WITHOUT ROWID;
)";
// A cache file from before signals were kept gains the signals table, empty, when opened: its
// answers stay and simply have no signals.

int KindNumber(CacheKind kind) {
    // These numbers are what the kind column stores, so changing one would make existing rows
    // match another kind.
    switch (kind) {
    case CacheKind::Demand:
        return 0;
    case CacheKind::Supply:
        return 1;
    case CacheKind::Difficulty:
        return 2;
    case CacheKind::TopTen:
        return 3;
    }
    return 1;
}

void InsertRows(sqlite3* db, const char* table,
                const std::vector<std::pair<CacheKey, std::string>>& rows, long long now) {
    // INSERT OR REPLACE lets a newer value overwrite the row with the same key, and every row of
    // one write gets the same stored_at.
    const std::string sql = std::string("INSERT OR REPLACE INTO ") + table +
                            "(provider, kind, term, country, language, stored_at, value) "
                            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
    SqliteStatement store(db, sql.c_str());
    for (const auto& [key, value] : rows)
        store.text(1, key.provider)
            .integer(2, KindNumber(key.kind))
            .text(3, MarketCache::NormalisedTerm(key.term))
            .text(4, key.country)
            .text(5, key.language)
            .integer(6, now)
            .text(7, value)
            .run();
}

// Moves Path (and its WAL files) to a name beside it that no file has yet, so that a file set
// aside earlier, even within the same second, is never replaced. The new name, or empty.
std::string SetAside(const std::string& path) {
    // Names tried are "<path>.damaged-<seconds>", then "-2" up to "-999" appended while each is
    // taken; any other failure ends the search.
    const std::string stem = path + ".damaged-" + std::to_string(NowSeconds());
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string aside = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        if (!MoveWithoutReplacing(path, aside)) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        // The WAL and shared-memory files follow the main file's new name. Their own moves may
        // fail, as when they are absent, without changing the result.
        for (const char* suffix : {"-wal", "-shm"})
            MoveWithoutReplacing(path + suffix, aside + suffix);
        return aside;
    }
    return {};
}

} // namespace

std::string MarketCache::FilePathIn(const std::string& folder) {
    return folder + "/" + kFileName;
}

std::string MarketCache::NormalisedTerm(std::string_view term) {
    // Through ListKey, "Learn Guitar" and "learn   guitar" share one row.
    return ListKey(term);
}

void MarketCache::setLifetimes(int demandDays, int supplyDays) {
    std::lock_guard lock(mutex_);
    demandDays_ = demandDays;
    supplyDays_ = supplyDays;
}

bool MarketCache::openFile(std::string& error) {
    return db_.open(path_, kSchema, error);
}

bool MarketCache::open(const std::string& folder, std::string& message, std::string& error) {
    std::lock_guard lock(mutex_);
    // Any file already open is closed first, so a second call replaces the file in use.
    db_.close();
    if (!QDir().mkpath(QString::fromStdString(folder))) {
        error = "cannot create the cache folder " + folder;
        return false;
    }
    ::chmod(folder.c_str(), 0700);
    path_ = FilePathIn(folder);
    std::string why;
    if (openFile(why))
        return true;
    db_.close();
    // Set aside, never deleted: the user may want to look at it, and a wrong guess costs no data.
    const std::string aside = SetAside(path_);
    if (aside.empty()) {
        error = "cannot use the cache " + path_ + ": " + why;
        return false;
    }
    message = "the cache " + path_ + " was damaged (" + why + "), set aside as " + aside;
    // The set-aside note is already in message, so if this open fails too, the caller gets both
    // the note and the error.
    if (openFile(why)) {
        message += "; created a new cache";
        return true;
    }
    db_.close();
    error = "cannot create the cache " + path_ + ": " + why;
    return false;
}

std::optional<std::string> MarketCache::findValue(const CacheKey& key) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr)
        return std::nullopt;
    SqliteStatement find(db_,
                         "SELECT value FROM answers WHERE provider=?1 AND kind=?2 AND term=?3 AND "
                         "country=?4 AND language=?5 AND stored_at>=?6");
    find.text(1, key.provider)
        .integer(2, KindNumber(key.kind))
        .text(3, NormalisedTerm(key.term))
        .text(4, key.country)
        .text(5, key.language)
        .integer(6, oldestKept(key.kind));
    // No row, or only rows older than the lifetime, gives nullopt, the same as an uncached key.
    if (!find.row())
        return std::nullopt;
    return find.columnText(0);
}

long long MarketCache::oldestKept(CacheKind kind) const {
    const int days =
        kind == CacheKind::Supply || kind == CacheKind::TopTen ? supplyDays_ : demandDays_;
    // Supply and TopTen use the supply lifetime, the other kinds the demand one. With 30 days, the
    // cutoff is now minus 2,592,000 seconds.
    return NowSeconds() - static_cast<long long>(days) * 86400;
}

void MarketCache::storeSignals(const SignalRows& signalRows) {
    storeValues({}, signalRows);
}

std::optional<CachedSignals> MarketCache::findSignals(CacheKind kind, std::string_view term,
                                                      const std::string& country,
                                                      const std::string& language) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr)
        return std::nullopt;
    // Of the rows any provider stored for the term, the newest one still within the lifetime is
    // returned.
    SqliteStatement find(db_, "SELECT provider, stored_at, value FROM signals WHERE term=?1 AND "
                              "country=?2 AND language=?3 AND kind=?4 AND stored_at>=?5 "
                              "ORDER BY stored_at DESC LIMIT 1");
    find.text(1, NormalisedTerm(term))
        .text(2, country)
        .text(3, language)
        .integer(4, KindNumber(kind))
        .integer(5, oldestKept(kind));
    if (!find.row())
        return std::nullopt;
    return CachedSignals{find.columnText(0), find.columnInteger(1), find.columnText(2)};
}

void MarketCache::storeValues(const std::vector<std::pair<CacheKey, std::string>>& rows,
                              const SignalRows& signalRows) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr || (rows.empty() && signalRows.empty()))
        return;
    // BEGIN IMMEDIATE takes the write lock at once, and both tables' rows commit together, so
    // answers and their signals land as one.
    db_.exec("BEGIN IMMEDIATE");
    const long long now = NowSeconds();
    InsertRows(db_, "answers", rows, now);
    InsertRows(db_, "signals", signalRows, now);
    db_.exec("COMMIT");
}

std::optional<CachedCount> MarketCache::findCount(const CacheKey& key) {
    const auto value = findValue(key);
    if (!value)
        return std::nullopt;
    CachedCount count;
    // storeCounts writes an empty value for a count without a figure. That gives a found
    // CachedCount with empty pages, unlike a missing row.
    if (!value->empty())
        count.pages = std::atoll(value->c_str());
    return count;
}

void MarketCache::storeCounts(const std::vector<std::pair<CacheKey, CachedCount>>& counts,
                              const SignalRows& signalRows) {
    std::vector<std::pair<CacheKey, std::string>> rows;
    rows.reserve(counts.size());
    for (const auto& [key, count] : counts)
        rows.emplace_back(key, count.pages ? std::to_string(*count.pages) : std::string());
    storeValues(rows, signalRows);
}

std::optional<std::vector<Suggestion>> MarketCache::findSuggestions(const CacheKey& key) {
    const auto value = findValue(key);
    if (!value)
        return std::nullopt;
    return SplitSuggestions(*value);
}

void MarketCache::storeSuggestions(const CacheKey& key, const std::vector<Suggestion>& rows,
                                   const SignalRows& signalRows) {
    storeValues({{key, JoinSuggestions(rows)}}, signalRows);
}

bool MarketCache::clearAnswers(std::string& error) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr)
        return true;
    // Both tables are emptied in one exec; with no file open, there is nothing to clear and the
    // call succeeds.
    if (!db_.exec("DELETE FROM answers; DELETE FROM signals")) {
        error = SqliteReason(db_);
        return false;
    }
    return true;
}

} // namespace market
