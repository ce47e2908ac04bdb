#include "cache/MarketCache.h"

#include "TermCase.h"

#include <sqlite3.h>

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace market {

namespace {

constexpr const char* kFileName = "market-cache.sqlite";
// Past this wait for a lock held by another corvendi-market, a write gives up.
constexpr int kBusyWaitMs = 2000;

// A statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& text(int at, const std::string& value) {
        sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(int at, long long value) {
        sqlite3_bind_int64(stmt_, at, value);
        return *this;
    }
    Statement& real(int at, double value) {
        sqlite3_bind_double(stmt_, at, value);
        return *this;
    }
    bool row() { return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_ROW; }
    bool run() {
        if (stmt_ == nullptr)
            return false;
        const int rc = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return rc == SQLITE_DONE;
    }
    std::string columnText(int at) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, at));
        return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, at)))
                    : std::string();
    }
    long long columnInteger(int at) const { return sqlite3_column_int64(stmt_, at); }
    double columnReal(int at) const { return sqlite3_column_double(stmt_, at); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

long long NowSeconds() {
    return static_cast<long long>(std::time(nullptr));
}

// "2026-12-13" in local time: the user's day is what the day cap means.
std::string LocalDay(std::time_t at) {
    std::tm parts{};
    localtime_r(&at, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

std::string Today() {
    return LocalDay(std::time(nullptr));
}

std::string FirstOfMonth() {
    return Today().substr(0, 8) + "01";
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

const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS answers(
  provider TEXT NOT NULL, kind INTEGER NOT NULL, term TEXT NOT NULL, country TEXT NOT NULL,
  language TEXT NOT NULL, stored_at INTEGER NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY(provider, kind, term, country, language)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ledger(
  at INTEGER NOT NULL, day TEXT NOT NULL, provider TEXT NOT NULL, cost_usd REAL NOT NULL);
CREATE INDEX IF NOT EXISTS ledger_day ON ledger(day);
CREATE TABLE IF NOT EXISTS cache_hits(
  day TEXT NOT NULL, provider TEXT NOT NULL, hits INTEGER NOT NULL,
  PRIMARY KEY(day, provider)) WITHOUT ROWID;
)";

} // namespace

MarketCache::~MarketCache() {
    close();
}

void MarketCache::close() {
    if (db_ != nullptr)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool MarketCache::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string MarketCache::NormalisedTerm(std::string_view term) {
    return ListKey(term);
}

void MarketCache::setLifetimes(int demandDays, int supplyDays) {
    std::lock_guard lock(mutex_);
    demandDays_ = demandDays;
    supplyDays_ = supplyDays;
}

bool MarketCache::openFile(std::string& error) {
    if (sqlite3_open_v2(path_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    return createSchema(error);
}

bool MarketCache::createSchema(std::string& error) {
    // A damaged or foreign file fails here: the first read of its header, the check, or the
    // schema.
    {
        Statement check(db_, "PRAGMA quick_check");
        if (!check.ok() || !check.row() || check.columnText(0) != "ok") {
            error = sqlite3_errmsg(db_);
            return false;
        }
    }
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") || !exec(kSchema)) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool MarketCache::open(const std::string& folder, std::string& message, std::string& error) {
    std::lock_guard lock(mutex_);
    close();
    if (!QDir().mkpath(QString::fromStdString(folder))) {
        error = "cannot create the cache folder " + folder;
        return false;
    }
    ::chmod(folder.c_str(), 0700);
    path_ = folder + "/" + kFileName;
    std::string why;
    if (openFile(why))
        return true;
    close();
    // Set aside, never deleted: the user may want to look at it, and a wrong guess costs no data.
    const std::string aside = path_ + ".damaged-" + std::to_string(NowSeconds());
    if (std::rename(path_.c_str(), aside.c_str()) != 0) {
        error = "cannot use the cache " + path_ + ": " + why;
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"})
        std::rename((path_ + suffix).c_str(), (aside + suffix).c_str());
    message = "the cache " + path_ + " was damaged (" + why + "); set aside as " + aside +
              " and begun anew";
    if (openFile(why))
        return true;
    close();
    error = "cannot create the cache " + path_ + ": " + why;
    return false;
}

std::optional<std::string> MarketCache::findValue(const CacheKey& key) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr)
        return std::nullopt;
    const int days = key.kind == CacheKind::Demand ? demandDays_ : supplyDays_;
    Statement find(db_, "SELECT value FROM answers WHERE provider=?1 AND kind=?2 AND term=?3 AND "
                        "country=?4 AND language=?5 AND stored_at>=?6");
    find.text(1, key.provider)
        .integer(2, key.kind == CacheKind::Demand ? 0 : 1)
        .text(3, NormalisedTerm(key.term))
        .text(4, key.country)
        .text(5, key.language)
        .integer(6, NowSeconds() - static_cast<long long>(days) * 86400);
    if (!find.row())
        return std::nullopt;
    return find.columnText(0);
}

void MarketCache::storeValues(const std::vector<std::pair<CacheKey, std::string>>& rows) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr || rows.empty())
        return;
    exec("BEGIN IMMEDIATE");
    Statement store(db_, "INSERT OR REPLACE INTO answers VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    const long long now = NowSeconds();
    for (const auto& [key, value] : rows)
        store.text(1, key.provider)
            .integer(2, key.kind == CacheKind::Demand ? 0 : 1)
            .text(3, NormalisedTerm(key.term))
            .text(4, key.country)
            .text(5, key.language)
            .integer(6, now)
            .text(7, value)
            .run();
    exec("COMMIT");
}

std::optional<CachedCount> MarketCache::findCount(const CacheKey& key) {
    const auto value = findValue(key);
    if (!value)
        return std::nullopt;
    CachedCount count;
    if (!value->empty())
        count.pages = std::atoll(value->c_str());
    return count;
}

void MarketCache::storeCounts(const std::vector<std::pair<CacheKey, CachedCount>>& counts) {
    std::vector<std::pair<CacheKey, std::string>> rows;
    rows.reserve(counts.size());
    for (const auto& [key, count] : counts)
        rows.emplace_back(key, count.pages ? std::to_string(*count.pages) : std::string());
    storeValues(rows);
}

std::optional<std::vector<Suggestion>> MarketCache::findSuggestions(const CacheKey& key) {
    const auto value = findValue(key);
    if (!value)
        return std::nullopt;
    return SplitSuggestions(*value);
}

void MarketCache::storeSuggestions(const CacheKey& key, const std::vector<Suggestion>& rows) {
    storeValues({{key, JoinSuggestions(rows)}});
}

void MarketCache::recordCall(const std::string& provider, double costUsd) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr)
        return;
    Statement add(db_, "INSERT INTO ledger VALUES(?1, ?2, ?3, ?4)");
    add.integer(1, NowSeconds()).text(2, Today()).text(3, provider).real(4, costUsd).run();
}

void MarketCache::recordCacheHits(const std::string& provider, long long hits) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr || hits <= 0)
        return;
    Statement add(db_, "INSERT INTO cache_hits VALUES(?1, ?2, ?3) ON CONFLICT(day, provider) DO "
                       "UPDATE SET hits = hits + ?3");
    add.text(1, Today()).text(2, provider).integer(3, hits).run();
}

ProviderUsage MarketCache::usageToday(const std::string& provider) {
    std::lock_guard lock(mutex_);
    ProviderUsage usage;
    if (db_ == nullptr)
        return usage;
    const std::string today = Today();
    Statement calls(db_, "SELECT count(*), coalesce(sum(cost_usd), 0) FROM ledger WHERE day=?1 "
                         "AND provider=?2");
    calls.text(1, today).text(2, provider);
    if (calls.row()) {
        usage.calls = calls.columnInteger(0);
        usage.spentUsd = calls.columnReal(1);
    }
    Statement hits(db_, "SELECT hits FROM cache_hits WHERE day=?1 AND provider=?2");
    hits.text(1, today).text(2, provider);
    if (hits.row())
        usage.cacheHits = hits.columnInteger(0);
    return usage;
}

double MarketCache::sumCost(const std::string& since) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr)
        return 0;
    Statement sum(db_, "SELECT coalesce(sum(cost_usd), 0) FROM ledger WHERE day>=?1");
    sum.text(1, since);
    return sum.row() ? sum.columnReal(0) : 0;
}

double MarketCache::spentToday() {
    return sumCost(Today());
}

double MarketCache::spentThisMonth() {
    return sumCost(FirstOfMonth());
}

bool MarketCache::clearAnswers(std::string& error) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr)
        return true;
    if (!exec("DELETE FROM answers")) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

} // namespace market
