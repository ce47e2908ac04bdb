/*
 * Turns the last error on an SQLite connection into a short reason for users, and tells whether
 * that error means the file itself is damaged or foreign. Both read the connection's last error
 * code and reduce extended codes to their primary code.
 */
#include "cache/SqliteReason.h"

#include <sqlite3.h>

#include <cstring>

namespace market {

namespace {

// Appends the OS error text when SQLite recorded an errno for the failure; otherwise returns just
// the words.
std::string WithSystemError(sqlite3* db, const char* words) {
    const int error = sqlite3_system_errno(db);
    return error != 0 ? std::string(words) + " (" + std::strerror(error) + ")" : std::string(words);
}

} // namespace

std::string SqliteReason(sqlite3* db) {
    if (db == nullptr)
        return "out of memory";
    // The low byte of an extended result code is its primary code, so, for example, every
    // SQLITE_IOERR variant lands on "disk I/O error".
    switch (sqlite3_errcode(db) & 0xff) {
    case SQLITE_NOTADB:
        return "not a database";
    case SQLITE_CORRUPT:
    case SQLITE_OK: // a check that found rows wrong, not an SQLite failure
    case SQLITE_ROW:
    case SQLITE_DONE:
        return "damaged page";
    case SQLITE_FULL:
        return WithSystemError(db, "disk full");
    case SQLITE_READONLY:
        return WithSystemError(db, "read-only");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return WithSystemError(db, "permission denied");
    case SQLITE_CANTOPEN:
        return WithSystemError(db, "cannot open the file");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "locked by another program";
    case SQLITE_IOERR:
        return WithSystemError(db, "disk I/O error");
    case SQLITE_NOMEM:
        return "out of memory";
    default:
        return WithSystemError(db, sqlite3_errmsg(db));
    }
}

// Only NOTADB and CORRUPT count as damage; locks, a full disk and permission errors never do.
bool SqliteFileDamaged(sqlite3* db) {
    if (db == nullptr)
        return false;
    switch (sqlite3_errcode(db) & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return true;
    default:
        return false;
    }
}

} // namespace market
