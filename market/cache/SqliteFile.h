#pragma once

#include <string>

struct sqlite3;

namespace market {

// Opens (or creates) the SQLite file at Path for reading and writing, makes sure it is a whole
// database this process may write, and puts WAL and Schema in place. False with Reason in a
// user's words (see SqliteReason); Db may then be set, and the caller closes it.
bool OpenSqliteFile(const std::string& path, const char* schema, sqlite3*& db, std::string& reason);

} // namespace market
