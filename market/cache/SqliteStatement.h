/*
 * Wraps one prepared SQLite statement: binds are chained, row() steps for reading, run() executes
 * and rewinds it for reuse, and the destructor finalises it. A failed prepare leaves the handle
 * null, so every later call fails or reads nothing.
 */
#pragma once

#include <sqlite3.h>

#include <string>

namespace market {

// A prepared statement that finalises itself; a failed prepare leaves it empty, and every step
// of an empty one fails, so callers check once at the end.
class SqliteStatement {
public:
    // A prepare failure is not reported here; ok() or the false result of row() and run() shows
    // it.
    SqliteStatement(sqlite3* db, const char* sql) {
        sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~SqliteStatement() { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so Value may go before the statement runs.
    SqliteStatement& text(int at, const std::string& value) {
        sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    SqliteStatement& integer(int at, long long value) {
        sqlite3_bind_int64(stmt_, at, value);
        return *this;
    }
    SqliteStatement& real(int at, double value) {
        sqlite3_bind_double(stmt_, at, value);
        return *this;
    }
    // Steps once without resetting, so repeated calls walk the result rows.
    bool row() { return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_ROW; }
    // Resets and clears the bindings after each step, so one statement can run in a loop with
    // fresh binds, as carryOver() uses it.
    bool run() {
        if (stmt_ == nullptr)
            return false;
        const int rc = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return rc == SQLITE_DONE;
    }
    std::string columnText(int at) const {
        // A NULL column gives an empty string; the byte count keeps any embedded zero bytes.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, at));
        return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, at)))
                    : std::string();
    }
    long long columnInteger(int at) const { return sqlite3_column_int64(stmt_, at); }
    double columnReal(int at) const { return sqlite3_column_double(stmt_, at); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace market
