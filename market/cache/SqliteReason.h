#pragma once

#include <string>

struct sqlite3;

namespace market {

// What went wrong with an SQLite file, in words a user understands ("not a database", "damaged
// page", "disk full (No space left on device)"), from the last failure on Db; never SQLite's
// texts for a step's result such as "another row available". Db may be null (out of memory).
std::string SqliteReason(sqlite3* db);

// True when the last failure on Db says the file itself is damaged or foreign, rather than the
// disk, the folder or a lock: only such a file may be set aside and begun anew.
bool SqliteFileDamaged(sqlite3* db);

} // namespace market
