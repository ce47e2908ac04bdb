// The walk over a suggestion page: cell readers, rating, and how rows come into the table.

#include "dataservice/ServiceHosts.h"
#include "research/ResearchHost.h"
#include "research/ResearchRun.h"
#include "research/ResearchState.h"
#include "research/SuggestionWalk.h"
#include "results/ResultsTable.h"
#include "support/FakeResearchHost.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// An instant supply service: the Supply of a topic is its length times 1000.
QByteArray InstantSupply(ResearchHost&, const QByteArray& topic) {
    // The Supply depends only on the topic's byte count, so each expected Supply below can be read
    // off its term: "learn guitar" has 12 bytes and gives "12000", and an empty topic gives "0".
    return QByteArray::number(static_cast<int>(topic.size()) * 1000);
}

// One result row as the walk reads it: a count cell and a term cell, each opened with "&nbsp;",
// with the term wrapped in a link.
QByteArray Pair(const QByteArray& count, const QByteArray& term) {
    return "<tr><td>&nbsp;" + count + "</td><td>&nbsp;<a href='s?t=x'>" + term + "</a></td></tr>\n";
}

QByteArray Page(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    // The heading carries the word "done", which the walk reads from. The odd-shape cases further
    // down show that cells before it are not read.
    QByteArray page = "<html><p>Searches done in November</p><table>\n";
    for (const auto& [count, term] : pairs)
        page += Pair(count, term);
    return page + "</table></html>";
}

// A plain copy of a table row, so gtest can compare whole tables with == and print them through
// PrintTo below.
struct Row {
    QByteArray topic;
    QList<QByteArray> values;
    bool operator==(const Row&) const = default;
};

// Copies the topic and values of each row in the order the table holds them, so the tests check
// order as well as content.
std::vector<Row> Rows(const ResultsTable& table) {
    std::vector<Row> rows;
    for (const ResultRow& row : table.rows())
        rows.push_back({row.topic, row.values});
    return rows;
}

// gtest finds this overload by argument-dependent lookup, so a failed comparison prints each row
// as {topic | value | ...} instead of raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << '{' << row.topic.constData();
    for (const QByteArray& value : row.values)
        *out << " | " << value.constData();
    *out << '}';
}

// Fixture for walks against a FakeResearchHost; gtest builds a new fixture for each test, so every
// test gets a freshly constructed host.
class WalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The C locale makes every rating use a full stop as its decimal mark, as the expected
        // texts assume.
        QLocale::setDefault(QLocale::c());
        // StopRequested is global state that outlives a test, so each test starts with it cleared.
        StopRequested = false;
    }
    FakeResearchHost host;
};

struct CellCase {
    const char* cell;
    const char* expected;
};

TEST(CountCellReader, ReadsTheTextAfterTheFirstNbspUpToTheFirstClosingTag) {
    // The read starts after the first "&nbsp;" and stops at the first "</" anywhere in the cell.
    // In "<td></b>&nbsp;375" that "</" comes first, so nothing is read. "<br>" is not a closing
    // tag and stays, and a trailing blank is kept as it is.
    const CellCase cases[] = {
        {"<td>&nbsp;375", "375"},
        {"<td><b>&nbsp;375</b>", "375"},
        {"<td>&nbsp;1,375 ", "1,375 "},
        {"<td>&nbsp;375<br>", "375<br>"},
        {"<td></b>&nbsp;375", ""},
        {"<td>375", "375"}, // no "&nbsp;": read from just after the opening tag
        {"", ""},
    };
    for (const CellCase& c : cases)
        EXPECT_EQ(ExtractCountText(c.cell), QByteArray(c.expected)) << c.cell;
}

TEST(TermCellReader, ReadsTheLinkTextAfterTheLastTagOrEntity) {
    // The cut runs up to "</a>", and the text is whatever follows its last ">" or ";". In "tom
    // &amp; jerry" the last ";" is the one closing "&amp;", which leaves " jerry".
    const CellCase cases[] = {
        {"<td>&nbsp;<a href='x.html'>foo bar</a>", "foo bar"},
        {"<td><a href='x.html'>&nbsp;foo bar</a>", "foo bar"},
        {"<td><a href='x.html'>tom &amp; jerry</a>", " jerry"},
        {"<td><a href='x.html'>foo bar</a>", "foo bar"}, // only ">" in the cut
        {"<td>&nbsp;foo bar</a>", "foo bar"},            // only ";" in the cut
        {"foo bar</a>", "foo bar"},                      // neither: the whole cut
        {"<td>&nbsp;<a href='x.html'>foo bar", ""},      // no "</a>"
        {"", ""},
    };
    for (const CellCase& c : cases)
        EXPECT_EQ(ExtractAnchorText(c.cell), QByteArray(c.expected)) << c.cell;
}

TEST(Profitability, IsDemandSquaredOverSupplyWithTwoDecimals) {
    // This test is outside the fixture, so it sets the C locale itself.
    QLocale::setDefault(QLocale::c());
    // Worked rows: 375 squared is 140625, and over 1230000 that is 0.1143, shown "0.11". "1,375 "
    // drops its comma and blank to 1375, whose square 1890625 over 1 stays whole. A Supply of 0
    // yields the bare square, 10 squared being 100. 3000000000 squared is 9e18, still under the
    // 64-bit limit near 9.22e18.
    struct {
        const char* demand;
        const char* supply;
        const char* expected;
    } const cases[] = {
        {"375", "1230000", "0.11"},
        {"1200", "12", "120000.00"},
        {"1,375 ", "1", "1890625.00"},
        {"10", "0", "100.00"},
        // Without both figures the rating is unknown, not zero.
        {"?", "12", "?"},
        {"375", "?", "?"},
        {"375", "", "?"}, // a failed lookup
        {"", "", "?"},
        {"375<br>", "5", "?"},
        {"0", "100", "0.00"},
        {"0", "?", "?"},
        {"5000000", "3000000000", "8333.33"},
        {"3000000000", "1", "9000000000000000000.00"},
        {"375", "9223372036854775808", "?"}, // one past the 64-bit range: no count
        {"-5", "1", "?"},                    // a count has no sign
    };
    for (const auto& c : cases)
        EXPECT_EQ(RateProfitability(c.demand, c.supply), QByteArray(c.expected))
            << c.demand << " / " << c.supply;
}

TEST(Profitability, UsesTheRegionalDecimalSeparator) {
    // German uses a comma as its decimal mark. The C locale is set back afterwards, so later tests
    // in the same process read full stops.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(RateProfitability("375", "1230000"), QByteArray("0,11"));
    QLocale::setDefault(QLocale::c());
}

TEST_F(WalkTest, FillsOneCompleteRowPerPairInPageOrder) {
    // The expected rows below leave this row out, so the walk empties the table before adding its
    // own rows.
    host.table.appendRow(); // whatever the table held goes first
    StopRequested = true;   // a Stop pressed before the walk began does not count

    const WalkEnd end = WalkSuggestionTable(
        host, Page({{"375", "Foo Bar"}, {"1,200", "learn guitar"}, {"90", "x"}}), InstantSupply,
        BeginResearch());

    EXPECT_EQ(end, WalkEnd::Finished);
    // Topics come back in lower case. The ratings trace as follows: 375 squared, 140625, over 7000
    // is 20.089, shown "20.09"; 1,200 is read as 1200, whose square 1440000 over 12000 is 120.00;
    // and 90 squared, 8100, over 1000 is 8.10.
    const std::vector<Row> expected = {
        {"foo bar", {"375", "7000", "20.09"}},
        {"learn guitar", {"1,200", "12000", "120.00"}},
        {"x", {"90", "1000", "8.10"}},
    };
    EXPECT_EQ(Rows(host.table), expected);
    // The walk leaves StopRequested cleared even though it was set before the walk began.
    EXPECT_FALSE(StopRequested);
}

TEST_F(WalkTest, ReadsOddPageShapesByTheSameRules) {
    // Each case runs a new walk on the same host, and no case expects the previous case's rows, so
    // each walk starts from an emptied table. Rows with an empty topic get Supply "0" from
    // InstantSupply, and a Supply of 0 leaves the bare square, so a count of 9 gives "81.00" and 5
    // gives "25.00".
    struct {
        const char* name;
        QByteArray page;
        std::vector<Row> rows;
    } const cases[] = {
        {"empty page", "", {}},
        {"no cell end", "searches done here <td>&nbsp;5", {}},
        {"no anchor: read from the start",
         "<td>&nbsp;5</td><td><a href=x>a b</a></td>",
         {{"a b", {"5", "3000", "0.01"}}}},
        {"capitals",
         "SEARCHES DONE <TD>&NBSP;7</TD><TD>&NBSP;<A HREF='X'>Foo Bar</A></TD>",
         {{"foo bar", {"7", "7000", "0.01"}}}},
        {"anchor inside a cell puts the pairs out of step",
         "<td>searches done today</td><td>&nbsp;5</td><td><a href=x>ab</a></td>",
         {{"", {"", "0", "?"}}, {"", {"<a href=x>ab", "0", "?"}}}},
        {"count cell with attributes",
         " done <td class=c>&nbsp;5</td><td><a href=x>ab</a></td>",
         {{"ab", {"", "2000", "?"}}}},
        {"trailing count cell",
         " done <td>&nbsp;6</td><td><a href=x>ab</a></td><td>&nbsp;9</td>",
         {{"ab", {"6", "2000", "0.02"}}, {"", {"9", "0", "81.00"}}}},
        {"term cell without </a>",
         " done <td>&nbsp;5</td><td>ab</td>",
         {{"", {"5", "0", "25.00"}}}},
    };
    for (const auto& c : cases) {
        WalkSuggestionTable(host, c.page, InstantSupply, BeginResearch());
        EXPECT_EQ(Rows(host.table), c.rows) << c.name;
        // The count known before the first row is the number of rows the walk then added.
        EXPECT_EQ(CountWalkRows(c.page), static_cast<int>(c.rows.size())) << c.name;
    }
}

TEST_F(WalkTest, ProgressCountsCompletedRowsOfTheRowsThePageWillGive) {
    using Texts = std::vector<QByteArray>;
    WalkSuggestionTable(host, Page({{"1", "a"}, {"2", "b"}, {"3", "c"}}), InstantSupply,
                        BeginResearch());
    // The count shows "0 of 3" before the first row and rises after each completed row; the
    // progress is hidden once the walk ends.
    EXPECT_EQ(host.progress, (Texts{"0 of 3", "1 of 3", "2 of 3", "3 of 3", "hidden"}));

    // While the first row is looked up, nothing is complete yet.
    host.progress.clear();
    // The lookup callback copies the progress texts seen while "a" is being looked up.
    Texts atFirstLookup;
    WalkSuggestionTable(
        host, Page({{"1", "a"}, {"2", "b"}, {"3", "c"}}),
        [&](ResearchHost& h, const QByteArray& topic) {
            if (topic == "a")
                atFirstLookup = host.progress;
            return InstantSupply(h, topic);
        },
        BeginResearch());
    EXPECT_EQ(atFirstLookup, Texts{"0 of 3"});

    // A page without rows shows none; a walk stopped early or ended by a failure hides it.
    host.progress.clear();
    // A page with no cells gives zero rows, and the progress is neither shown nor hidden.
    WalkSuggestionTable(host, "no cells here", InstantSupply, BeginResearch());
    EXPECT_EQ(host.progress, Texts{});

    // The pump count is reset so the Stop lands at the second pump of this walk. The first row
    // still completes, giving "1 of 2" before the progress is hidden.
    host.pumpCount = 0;
    host.onPump = [&] {
        if (host.pumpCount == 2) // in the middle of the first row
            StopRequested = true;
    };
    WalkSuggestionTable(host, Page({{"1", "a"}, {"2", "b"}}), InstantSupply, BeginResearch());
    EXPECT_EQ(host.progress, (Texts{"0 of 2", "1 of 2", "hidden"}));

    host.onPump = nullptr;
    host.progress.clear();
    // The lookup throws for "a". The row still counts as complete, so "1 of 2" appears and the
    // progress is hidden before the exception leaves the walk.
    EXPECT_THROW(WalkSuggestionTable(
                     host, Page({{"1", "a"}, {"2", "b"}}),
                     [](ResearchHost&, const QByteArray&) -> QByteArray {
                         throw std::runtime_error("search service broke");
                     },
                     BeginResearch()),
                 std::runtime_error);
    EXPECT_EQ(host.progress, (Texts{"0 of 2", "1 of 2", "hidden"}));
}

TEST_F(WalkTest, ProgressOfAClearedRunIsHiddenAndThatOfASupersededOneLeftToTheNewerRun) {
    using Texts = std::vector<QByteArray>;
    // Clearing the table at the first pump ends the walk after "0 of 2", and the cleared run hides
    // its own progress.
    host.onPump = [&] {
        if (host.pumpCount == 1)
            host.table.clear();
    };
    WalkSuggestionTable(host, Page({{"1", "a"}, {"2", "b"}}), InstantSupply, BeginResearch());
    EXPECT_EQ(host.progress, (Texts{"0 of 2", "hidden"}));

    host.progress.clear();
    host.pumpCount = 0;
    // The nested ResearchTopic begins a newer run at the first pump, which makes the outer walk
    // return Superseded.
    host.onPump = [&] {
        if (host.pumpCount == 1)
            ResearchTopic(host, "newer", InstantSupply,
                          BeginResearch()); // its page cannot be downloaded
    };
    // The suggestion service is pointed at loopback port 1 before the walk starts, so the nested
    // run reads this address when it begins.
    CurrentServiceHosts().suggestion = "127.0.0.1:1";
    EXPECT_EQ(
        WalkSuggestionTable(host, Page({{"1", "a"}, {"2", "b"}}), InstantSupply, BeginResearch()),
        WalkEnd::Superseded);
    // The newer run hid the older run's progress when it began; the older one, returning
    // afterwards, leaves the display alone.
    EXPECT_EQ(host.progress, (Texts{"0 of 2", "hidden"}));
}

TEST(WalkRowCount, IsOneRowPerPairOfCellEndsFromTheAnchorOn) {
    // Counting starts at the anchor if one is present, else at the page start. "</td>" is matched
    // in any letter case, and each started pair makes a row: one end gives 1 and three give 2.
    // "</td/td>" holds no full "</td>", so it gives 0.
    struct {
        QByteArray page;
        int rows;
    } const cases[] = {
        {"", 0},
        {"</td>", 1},
        {"</TD></td>", 1},
        {"</td></td></td>", 2},
        {"</td></td> done </td>", 1}, // cells before the anchor are not read
        {"</td/td>", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountWalkRows(c.page), c.rows) << c.page.constData();
}

TEST_F(WalkTest, StopOrEscapeEndsTheWalkAfterTheCurrentRowIsComplete) {
    // The same timing is tried once with Stop and once with Escape held.
    for (const bool useEscape : {false, true}) {
        host.onPump = [&] {
            // Copied once, so both checks below read the same pump number.
            const int pump = host.pumpCount;
            if (pump != 2)
                return; // in the middle of the first row
            if (useEscape)
                host.escapeIsHeld = true;
            else
                StopRequested = true;
        };
        // Escape and the pump count are reset on each pass, so the second pass sees the same
        // timing as the first.
        host.escapeIsHeld = false;
        host.pumpCount = 0;
        WalkSuggestionTable(host, Page({{"1", "a"}, {"2", "b"}}), InstantSupply, BeginResearch());
        // Only row "a" remains: 1 squared over 1000 is 0.001, shown "0.00". Row "b" is never
        // started.
        const std::vector<Row> expected = {{"a", {"1", "1000", "0.00"}}};
        EXPECT_EQ(Rows(host.table), expected) << (useEscape ? "Escape" : "Stop");
    }
}

TEST_F(WalkTest, AFailedLookupCompletesItsRowWithAnEmptySupplyThenEndsTheWalk) {
    // Looks up "a" normally and throws when it reaches "b".
    auto failingOnB = [](ResearchHost& h, const QByteArray& topic) {
        if (topic == "b")
            throw std::runtime_error("search service broke");
        return InstantSupply(h, topic);
    };
    EXPECT_THROW(WalkSuggestionTable(host, Page({{"1", "a"}, {"2", "b"}, {"3", "c"}}), failingOnB,
                                     BeginResearch()),
                 std::runtime_error);
    // Row "b" keeps an empty Supply and the unknown rating "?", row "c" is never added, and the
    // exception still reaches the caller.
    const std::vector<Row> expected = {{"a", {"1", "1000", "0.00"}}, {"b", {"2", "", "?"}}};
    EXPECT_EQ(Rows(host.table), expected);
}

// Commands that run inside a walk's message pumps and take the table away from it.
TEST_F(WalkTest, ClearingTheTableInsideAPumpEndsTheWalkWithoutWritingMore) {
    // Each pump number from 1 to 8 in turn is the one that clears. Wherever the clear lands, the
    // walk must report Interrupted and leave the table empty.
    for (int pump = 1; pump <= 8; ++pump) {
        host.onPump = [&] {
            const int n = host.pumpCount;
            if (n == pump)
                host.table.clear();
        };
        // Reset so this pass counts its pumps from the start of its own walk.
        host.pumpCount = 0;
        EXPECT_EQ(WalkSuggestionTable(host, Page({{"1", "a"}, {"2", "b"}}), InstantSupply,
                                      BeginResearch()),
                  WalkEnd::Interrupted)
            << "pump " << pump;
        EXPECT_EQ(host.table.count(), 0) << "pump " << pump;
    }
}

TEST_F(WalkTest, DeletingTheRowBeingFilledEndsTheWalkButDeletingACompleteRowDoesNot) {
    host.onPump = [&] {
        const int n = host.pumpCount;
        if (n == 1) // the first row has its Demand only
            host.table.deleteRow(0);
    };
    // Deleting the half-filled row leaves nothing for the walk to finish, so it stops with
    // Interrupted and adds no later row.
    EXPECT_EQ(
        WalkSuggestionTable(host, Page({{"1", "a"}, {"2", "b"}}), InstantSupply, BeginResearch()),
        WalkEnd::Interrupted);
    EXPECT_EQ(host.table.count(), 0);

    host.pumpCount = 0;
    host.onPump = [&] {
        const int n = host.pumpCount;
        if (n == 3) // the first row is complete: a filter may take it away
            host.table.deleteRow(0);
    };
    EXPECT_EQ(
        WalkSuggestionTable(host, Page({{"1", "a"}, {"2", "b"}}), InstantSupply, BeginResearch()),
        WalkEnd::Finished);
    // The deleted first row stays gone. The walk goes on to add "b", with 1000 for its one-byte
    // topic and 4 over 1000 shown as "0.00".
    const std::vector<Row> expected = {{"b", {"2", "1000", "0.00"}}};
    EXPECT_EQ(Rows(host.table), expected);
}

TEST_F(WalkTest, ANewerRunStartedInsideAPumpSupersedesTheOlderOne) {
    for (int pump = 1; pump <= 8; ++pump) {
        // Set as soon as the nested walk starts, so the newer run is begun only once per pass even
        // though its own pumps keep raising the count.
        bool nested = false;
        host.pumpCount = 0;
        host.onPump = [&] {
            const int n = host.pumpCount;
            if (n != pump || nested)
                return;
            nested = true;
            WalkSuggestionTable(host, Page({{"7", "newer"}}), InstantSupply, BeginResearch());
        };
        // Wherever the newer walk begins, it replaces the older run's rows with its own, and the
        // older walk returns Superseded.
        EXPECT_EQ(WalkSuggestionTable(host, Page({{"1", "a"}, {"2", "b"}}), InstantSupply,
                                      BeginResearch()),
                  WalkEnd::Superseded)
            << "pump " << pump;
        // "newer" has 5 bytes, so its Supply is 5000, and 7 squared, 49, over 5000 is 0.0098,
        // shown "0.01".
        const std::vector<Row> expected = {{"newer", {"7", "5000", "0.01"}}};
        EXPECT_EQ(Rows(host.table), expected) << "pump " << pump;
    }
}

TEST_F(WalkTest, SortingInsideAPumpLeavesTheRowBeingFilledInTheWalksHands) {
    host.table.appendRow();
    host.onPump = [&] {
        const int n = host.pumpCount;
        if (n == 6) // the second row holds only its Demand and Topic
            host.table.sortByColumn(ResultsTable::DemandColumn);
    };
    WalkSuggestionTable(host, Page({{"1", "a"}, {"900", "b"}, {"6", "c"}}), InstantSupply,
                        BeginResearch());
    // The sort moved "b" (900) above "a" (1), yet "b" still received its Supply and rating where
    // it landed. "c" came after the sort and was appended last. 900 squared over 1000 gives
    // 810.00, and 6 squared over 1000 gives 0.036, shown "0.04".
    const std::vector<Row> expected = {
        {"b", {"900", "1000", "810.00"}},
        {"a", {"1", "1000", "0.00"}},
        {"c", {"6", "1000", "0.04"}},
    };
    EXPECT_EQ(Rows(host.table), expected);
}

TEST(SuggestionRequest, SendsBlanksAsPercent20AndNothingElseEncoded) {
    // Only blanks become "%20"; "+", "&" and the byte 0xE9 pass into the query as they are.
    CurrentServiceHosts().suggestion = "suggest.test:8080";
    EXPECT_EQ(SuggestionPageUrl("how to"),
              QByteArray("http://suggest.test:8080/d/searchinventory/suggestion/"
                         "?term=how%20to&mkt=us&lang=en_US"));
    EXPECT_EQ(SuggestionPageUrl("c++ & b\xe9"),
              QByteArray("http://suggest.test:8080/d/searchinventory/suggestion/"
                         "?term=c++%20&%20b\xe9&mkt=us&lang=en_US"));
}

} // namespace
