// The spending ledger on its own: what the day and month caps count.
#include "ScratchFolder.h"
#include "cache/SpendingLedger.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

namespace {

// A call of Cost made on Day, written as another process would have.
void AddSettledCall(const std::string& ledger, const std::string& day, double cost) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(ledger.c_str(), &db), SQLITE_OK);
    const std::string sql = "INSERT INTO spending(at, day, provider, estimate_usd, cost_usd, "
                            "requests) VALUES(0, '" +
                            day + "', 'serpapi', " + std::to_string(cost) + ", " +
                            std::to_string(cost) + ", 1)";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(SpendingLedger, CapsCountSettledCostsAndReservationsAtTheirEstimate) {
    ScratchFolder folder;
    market::SpendingLedger ledger;
    ASSERT_TRUE(ledger.open(folder.path(), folder.path() + "/no-cache.sqlite")) << ledger.problem();
    // Last month's spending counts for neither cap.
    AddSettledCall(ledger.filePath(), "2000-01-31", 100);

    const auto first = ledger.reserve("serpapi", 0.10, 0.15, 1.00);
    ASSERT_TRUE(first.made());
    // Unsettled, it counts at its estimate.
    EXPECT_EQ(ledger.reserve("serpapi", 0.10, 0.15, 1.00).cap, "day");
    EXPECT_NEAR(ledger.spent().today, 0.10, 1e-9);

    ledger.settle(first.id, 0.02, 3);
    EXPECT_NEAR(ledger.spent().today, 0.02, 1e-9);
    const auto second = ledger.reserve("serpapi", 0.10, 0.15, 1.00);
    EXPECT_TRUE(second.made());
    // A cap reached exactly is not passed.
    EXPECT_TRUE(ledger.reserve("serpapi", 0.03, 0.15, 1.00).made());
    EXPECT_EQ(ledger.reserve("serpapi", 0.01, 0, 0.15).cap, "month");
    EXPECT_TRUE(ledger.reserve("serpapi", 5.00, 0, 0).made()); // no caps

    const market::ProviderUsage usage = ledger.usageToday("serpapi");
    EXPECT_EQ(usage.lookups, 4);
    EXPECT_EQ(usage.requests, 3);
    EXPECT_NEAR(usage.spentUsd, 0.02 + 0.10 + 0.03 + 5.00, 1e-9);
    EXPECT_NEAR(ledger.spent().month, usage.spentUsd, 1e-9);
    EXPECT_EQ(ledger.problem(), "");
}

} // namespace
