#include "cache/SqliteFile.h"

#include "cache/SqliteReason.h"
#include "cache/SqliteStatement.h"

namespace market {

namespace {

// Past this wait for a lock held by another corvendi-market, a write gives up.
constexpr int kBusyWaitMs = 2000;

} // namespace

bool OpenSqliteFile(const std::string& path, const char* schema, sqlite3*& db,
                    std::string& reason) {
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        reason = SqliteReason(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyWaitMs);
    // SQLite opens a file it may not write read-only without a word, and every later write
    // would then fail in silence.
    if (sqlite3_db_readonly(db, "main") == 1) {
        reason = "read-only";
        return false;
    }
    // A damaged or foreign file fails here: the first read of its header, or the check.
    {
        SqliteStatement check(db, "PRAGMA quick_check");
        if (!check.ok() || !check.row()) {
            reason = SqliteReason(db);
            return false;
        }
        if (check.columnText(0) != "ok") {
            reason = "damaged page";
            return false;
        }
    }
    // In WAL mode a commit at NORMAL outlives the process (a kill -9), though not a power cut.
    if (!ExecSql(db, "PRAGMA journal_mode=WAL") || !ExecSql(db, "PRAGMA synchronous=NORMAL") ||
        !ExecSql(db, schema)) {
        reason = SqliteReason(db);
        return false;
    }
    return true;
}

bool ExecSql(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteDatabase::open(const std::string& path, const char* schema, std::string& reason) {
    close();
    return OpenSqliteFile(path, schema, db_, reason);
}

void SqliteDatabase::close() {
    if (db_ != nullptr)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

} // namespace market
