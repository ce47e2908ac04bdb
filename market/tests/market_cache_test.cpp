// The cache of provider answers on its own: a damaged file is set aside under a name no file has
// yet, with a reason a user understands, and a new cache begun.
#include "ScratchFolder.h"
#include "cache/MarketCache.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so embedded NULs and the 0xA5 filler survive the comparisons
// below.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the next step reads or opens it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A real SQLite file whose table pages are overwritten past its header and schema: it opens,
// and its check finds the damage.
void WriteDamagedDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    // The file is first built through SQLite itself, so its header and schema are genuine and only
    // the later pages are broken.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "PRAGMA page_size=4096; CREATE TABLE t(x TEXT); BEGIN;";
    // 400 rows of 200 bytes come to about 80 KB, far more than the eight 4096-byte pages the
    // overwrite below needs; the index after the commit adds further pages that point into the
    // damaged area.
    for (int i = 0; i < 400; ++i)
        sql += "INSERT INTO t VALUES('" + std::string(200, static_cast<char>('a' + i % 26)) + "');";
    sql += "COMMIT; CREATE INDEX tx ON t(x);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::string bytes = ReadFile(path);
    // Without more than 8 pages the overwritten range could run past the end of the file, and the
    // damage would not be the kind asked for.
    ASSERT_GT(bytes.size(), 8u * 4096);
    // Bytes 8192 to 32767 (pages 3 to 8) are overwritten, while pages 1 and 2 are left as written.
    for (std::size_t at = 2 * 4096; at < 8 * 4096; ++at)
        bytes[at] = static_cast<char>(0xA5);
    WriteFile(path, bytes);
}

// One way to break the cache file: a name for the trace, the function that writes the broken file,
// and the text expected inside the parentheses of the message.
struct DamageCase {
    const char* name;
    std::function<void(const std::string&)> damage;
    const char* reason;
};

TEST(MarketCache, ADamagedFileIsSetAsideWithAReasonAUserUnderstands) {
    const DamageCase cases[] = {
        {"foreign bytes", [](const std::string& p) { WriteFile(p, std::string(8192, 'Z')); },
         "not a database"},
        {"a damaged page", WriteDamagedDatabase, "damaged page"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string file = market::MarketCache::FilePathIn(folder.path());
        c.damage(file);
        // The broken bytes are kept so the set-aside copy can be shown to be the very same file,
        // moved and not rewritten.
        const std::string damaged = ReadFile(file);

        market::MarketCache cache;
        std::string message;
        std::string error;
        ASSERT_TRUE(cache.open(folder.path(), message, error)) << error;
        EXPECT_NE(message.find("was damaged (" + std::string(c.reason) + "), set aside as " + file +
                               ".damaged-"),
                  std::string::npos)
            << message;
        EXPECT_EQ(message.find("another row"), std::string::npos) << message;
        // Set aside, then a new one: said in that order.
        EXPECT_LT(message.find("set aside as"), message.find("created a new cache")) << message;
        // 14 is the length of " set aside as ", and the path runs to the first ';'. For "… set
        // aside as /f/c.damaged-12; created a new cache" this yields "/f/c.damaged-12".
        const std::string aside =
            message.substr(message.find(" set aside as ") + 14,
                           message.find(';') - message.find(" set aside as ") - 14);
        EXPECT_EQ(ReadFile(aside), damaged);
        EXPECT_TRUE(cache.isOpen());
    }
}

TEST(MarketCache, ASetAsideFileIsNeverReplaced) {
    ScratchFolder folder;
    const std::string file = market::MarketCache::FilePathIn(folder.path());
    // Files set aside within the same seconds as the next one, earlier today.
    const long long now = static_cast<long long>(std::time(nullptr));
    // Seven seconds around now, each with both a ".damaged-<s>" and a ".damaged-<s>-2" name
    // already taken. Any round finishing within this window therefore finds its obvious names
    // occupied and must pick another.
    for (long long second = now - 1; second <= now + 5; ++second) {
        WriteFile(file + ".damaged-" + std::to_string(second), "earlier " + std::to_string(second));
        WriteFile(file + ".damaged-" + std::to_string(second) + "-2", "earlier 2");
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each round writes different text and at least 4096 bytes of 'Z', so it is taken as
        // damaged and each set-aside file can be told apart.
        WriteFile(file, "damaged round " + std::to_string(round) + std::string(4096, 'Z'));
        market::MarketCache cache;
        std::string message;
        std::string error;
        ASSERT_TRUE(cache.open(folder.path(), message, error)) << error;
        EXPECT_NE(message.find("set aside as"), std::string::npos) << message;
    }
    for (long long second = now - 1; second <= now + 5; ++second) {
        EXPECT_EQ(ReadFile(file + ".damaged-" + std::to_string(second)),
                  "earlier " + std::to_string(second));
        EXPECT_EQ(ReadFile(file + ".damaged-" + std::to_string(second) + "-2"), "earlier 2");
    }
    int rounds = 0;
    // A count of 3 means each round's damaged file still exists under a name of its own, with none
    // written over another.
    for (const auto& entry : fs::directory_iterator(folder.path()))
        rounds += ReadFile(entry.path()).rfind("damaged round ", 0) == 0;
    EXPECT_EQ(rounds, 3);
}

// Signals are kept beside the figure they came with: written with it, found after the cache is
// opened again (a restart), and gone once the figure expires, whichever kind it is.
const market::CacheKey kSupplyKey{"serpapi", market::CacheKind::Supply, "Learn Guitar", "us", "en"};
const market::CacheKey kDemandKey{"dataforseo", market::CacheKind::Demand, "learn", "us", "en"};
// Signals for a demand answer are kept under the suggested term, not under the term that was asked
// for.
const market::CacheKey kSuggestedKey{"dataforseo", market::CacheKind::Demand, "learn guitar", "us",
                                     "en"};

// Moves every kept row of Kind back by Days, as if it had been kept that long ago.
void AgeRows(const std::string& path, market::CacheKind kind, int days) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Computed in long long. For example, 15 days moves stored_at back by 1296000 seconds.
    const std::string back = std::to_string(static_cast<long long>(days) * 86400);
    const std::string where =
        " WHERE kind=" + std::string(kind == market::CacheKind::Demand ? "0" : "1");
    const std::string sql = "UPDATE answers SET stored_at=stored_at-" + back + where +
                            "; UPDATE signals SET stored_at=stored_at-" + back + where + ";";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

struct SignalsAgeCase {
    market::CacheKind kind;
    int daysOld;
    bool kept;
};

TEST(MarketCache, SignalsAreKeptAcrossARestartAndExpireWithTheirFigure) {
    // Each case lies one day either side of the lifetimes set after reopening: 14 days for supply,
    // 30 for demand, as these cases expect.
    const SignalsAgeCase cases[] = {
        {market::CacheKind::Supply, 13, true},
        {market::CacheKind::Supply, 15, false},
        {market::CacheKind::Demand, 29, true},
        {market::CacheKind::Demand, 31, false},
    };
    for (const SignalsAgeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.daysOld) + " days");
        ScratchFolder folder;
        std::string message;
        std::string error;
        {
            market::MarketCache cache;
            ASSERT_TRUE(cache.open(folder.path(), message, error)) << error;
            cache.storeCounts({{kSupplyKey, market::CachedCount{4560000}}},
                              {{kSupplyKey, "{\"supply\":1}"}});
            cache.storeSuggestions(kDemandKey, {{"learn guitar", 90000}},
                                   {{kSuggestedKey, "{\"demand\":1}"}});
        }
        AgeRows(market::MarketCache::FilePathIn(folder.path()), c.kind, c.daysOld);
        market::MarketCache cache; // the service started again
        ASSERT_TRUE(cache.open(folder.path(), message, error)) << error;
        cache.setLifetimes(30, 14);
        const bool supply = c.kind == market::CacheKind::Supply;
        // The keys hold "Learn Guitar" and "learn guitar", so these lookups expect signals to be
        // found regardless of letter case.
        const std::string term = supply ? "learn guitar" : "LEARN GUITAR";
        const auto signalsOf = cache.findSignals(c.kind, term, "us", "en");
        const bool figureKept = supply ? cache.findCount(kSupplyKey).has_value()
                                       : cache.findSuggestions(kDemandKey).has_value();
        EXPECT_EQ(figureKept, c.kept);
        ASSERT_EQ(signalsOf.has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(signalsOf->value, supply ? "{\"supply\":1}" : "{\"demand\":1}");
            EXPECT_EQ(signalsOf->provider, supply ? "serpapi" : "dataforseo");
            // The stored time must be the aged one, now minus daysOld days, within 5 seconds of
            // slack for the test's own run time.
            EXPECT_NEAR(static_cast<double>(signalsOf->storedAt),
                        static_cast<double>(std::time(nullptr)) - c.daysOld * 86400.0, 5);
        }
        // Another market keeps signals of its own.
        EXPECT_FALSE(cache.findSignals(c.kind, term, "de", "de").has_value());
        // Clearing the answers must take the signals with them. The check uses the supply key,
        // which had signals in every case before aging.
        ASSERT_TRUE(cache.clearAnswers(error)) << error;
        EXPECT_FALSE(cache.findSignals(market::CacheKind::Supply, "learn guitar", "us", "en"));
    }
}

// A cache file written before signals were kept opens with its answers whole; they have no
// signals, and signals are kept from then on.
TEST(MarketCache, AFileFromBeforeSignalsKeepsItsAnswers) {
    ScratchFolder folder;
    const std::string path = market::MarketCache::FilePathIn(folder.path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)));
    // A file with only the answers table and no signals table, as a cache kept before signals
    // existed.
    const std::string sql =
        "CREATE TABLE answers(provider TEXT NOT NULL, kind INTEGER NOT NULL, term TEXT NOT NULL, "
        "country TEXT NOT NULL, language TEXT NOT NULL, stored_at INTEGER NOT NULL, value TEXT "
        "NOT NULL, PRIMARY KEY(provider, kind, term, country, language)) WITHOUT ROWID;"
        "INSERT INTO answers VALUES('serpapi', 1, 'learn guitar', 'us', 'en', " +
        now + ", '777');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    market::MarketCache cache;
    std::string message;
    std::string error;
    ASSERT_TRUE(cache.open(folder.path(), message, error)) << error;
    // A missing signals table must not be read as damage; an empty message means nothing was set
    // aside.
    EXPECT_TRUE(message.empty()) << message; // not taken for damage
    ASSERT_TRUE(cache.findCount(kSupplyKey).has_value());
    // The value column '777' is read back as the page count.
    EXPECT_EQ(cache.findCount(kSupplyKey)->pages, 777);
    EXPECT_FALSE(cache.findSignals(market::CacheKind::Supply, "learn guitar", "us", "en"));
    // Storing a count must now create room for signals, so the file gains them without being
    // rebuilt.
    cache.storeCounts({{kSupplyKey, market::CachedCount{778}}}, {{kSupplyKey, "{}"}});
    EXPECT_TRUE(cache.findSignals(market::CacheKind::Supply, "learn guitar", "us", "en"));
}

} // namespace
