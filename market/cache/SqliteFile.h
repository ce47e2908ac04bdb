#pragma once

#include <string>

struct sqlite3;

namespace market {

// Opens (or creates) the SQLite file at Path for reading and writing, makes sure it is a whole
// database this process may write, and puts WAL and Schema in place. False with Reason in a
// user's words (see SqliteReason); Db may then be set, and the caller closes it.
bool OpenSqliteFile(const std::string& path, const char* schema, sqlite3*& db, std::string& reason);

// Runs Sql, which reads no rows; false when SQLite refuses it.
bool ExecSql(sqlite3* db, const char* sql);

// The connection to one SQLite file, closed when its owner goes. It reads as the sqlite3 handle,
// null while nothing is open.
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase() { close(); }
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    operator sqlite3*() const { return db_; }

    // OpenSqliteFile on Path; what was open before is closed first. On false the handle may be
    // set, for the caller to read the reason from or close.
    bool open(const std::string& path, const char* schema, std::string& reason);
    void close();
    bool exec(const char* sql) const { return ExecSql(db_, sql); }

private:
    sqlite3* db_ = nullptr;
};

} // namespace market
