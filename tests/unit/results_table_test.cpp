/*
 * Checks ResultsTable, a Qt item model with the four columns Topic, Demand, Supply and
 * Profitability, whose rows are filled through the RowHandle that appendRow returns. Handles
 * follow their row through sorts and deletions. They become invalid when the row goes through
 * deleteRow, clear or replaceRows, after which edits through them return false and change nothing.
 * sortByColumn records its column in the shared SortColumn, and SetUp resets it and the default
 * locale because they outlive a test.
 */
#include "results/ResultsTable.h"
#include "results/RowSort.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QLocale>

namespace {

class ResultsTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The German-locale test switches this, so each test starts from the C locale again.
        QLocale::setDefault(QLocale::c()); // the full stop as decimal separator
        SortColumn = 0;
    }

    // Fills a row the way a run does, step by step through its handle, expecting every step on the
    // live handle to succeed.
    ResultsTable::RowHandle add(const QByteArray& topic, const QByteArrayList& values) {
        const ResultsTable::RowHandle row = table.appendRow();
        EXPECT_TRUE(table.setTopic(row, topic));
        for (const QByteArray& value : values)
            EXPECT_TRUE(table.appendValue(row, value));
        return row;
    }

    QByteArrayList topics() const {
        QByteArrayList list;
        for (int i = 0; i < table.count(); ++i)
            list.append(table.rowAt(i).topic);
        return list;
    }

    // Reads what the view would show; a value not yet appended shows as an empty string.
    QString shown(int row, int column) const {
        return table.data(table.index(row, column)).toString();
    }

    ResultsTable table;
};

TEST_F(ResultsTableTest, AppendSetAndReadBack) {
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.columnCount(), 4);
    const ResultsTable::RowHandle row = table.appendRow();
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(table.count(), 1);
    EXPECT_TRUE(table.rowAt(0).topic.isEmpty());
    EXPECT_TRUE(table.rowAt(0).values.isEmpty());

    EXPECT_TRUE(table.setTopic(row, " raw  text "));
    EXPECT_TRUE(table.appendValue(row, "0350"));
    EXPECT_TRUE(table.appendValue(row, "?"));
    EXPECT_EQ(table.rowAt(0).topic, " raw  text "); // stored exactly as given
    EXPECT_EQ(table.rowAt(0).values, (QByteArrayList{"0350", "?"}));
    EXPECT_EQ(shown(0, 0), " raw  text ");
    EXPECT_EQ(shown(0, 1), "0350");
    EXPECT_EQ(shown(0, 2), "?");
    EXPECT_EQ(shown(0, 3), ""); // not there yet
    EXPECT_TRUE(table.appendValue(row, "1.5"));
    EXPECT_EQ(shown(0, 3), "1.5");
}

TEST_F(ResultsTableTest, HeaderCaptions) {
    const QStringList expected{"Topic", "Demand", "Supply", "Profitability"};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(table.headerData(column, Qt::Horizontal).toString(), expected[column]);
}

// Each edit announces exactly one cell. appendValue's column is one past the values already there,
// so the third value lands in column 3.
TEST_F(ResultsTableTest, ChangesAreAnnouncedForTheCellThatChanged) {
    const ResultsTable::RowHandle row = add("a", {});
    QList<QPair<int, int>> changed;
    QObject::connect(&table, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         EXPECT_EQ(from, to);
                         changed.append({from.row(), from.column()});
                     });
    table.setTopic(row, "b");
    table.appendValue(row, "1");
    table.appendValue(row, "2");
    table.appendValue(row, "3");
    EXPECT_EQ(changed, (QList<QPair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

TEST_F(ResultsTableTest, DeleteRowMovesLaterRowsUp) {
    add("a", {"1"});
    const ResultsTable::RowHandle b = add("b", {"2"});
    const ResultsTable::RowHandle c = add("c", {"3"});
    table.deleteRow(1);
    EXPECT_EQ(topics(), (QByteArrayList{"a", "c"}));
    EXPECT_FALSE(b.isValid());
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(c.row(), 1);
    // Indices outside 0 to count-1, here -1 and 2, are ignored.
    table.deleteRow(-1);
    table.deleteRow(2);
    EXPECT_EQ(table.count(), 2);
}

TEST_F(ResultsTableTest, DeadHandleChangesNothing) {
    add("keep", {"1"});
    const ResultsTable::RowHandle gone = add("gone", {"2"});
    table.deleteRow(1);
    // A live row now stands at index 1, so this shows a dead handle is not simply a row index.
    add("later", {"3"}); // takes the place the dead row had
    EXPECT_FALSE(table.setTopic(gone, "X"));
    EXPECT_FALSE(table.appendValue(gone, "9"));
    EXPECT_EQ(topics(), (QByteArrayList{"keep", "later"}));
    EXPECT_EQ(table.rowAt(1).values, QByteArrayList{"3"});
    EXPECT_EQ(table.rowAt(0).values, QByteArrayList{"1"});
}

TEST_F(ResultsTableTest, ClearAndReplaceEndKeptRows) {
    const ResultsTable::RowHandle first = add("a", {"1"});
    table.clear();
    EXPECT_EQ(table.count(), 0);
    EXPECT_FALSE(first.isValid());
    EXPECT_FALSE(table.appendValue(first, "2"));

    const ResultsTable::RowHandle second = add("b", {"1"});
    std::vector<ResultRow> loaded(2);
    loaded[0].topic = "x";
    loaded[1].topic = "y";
    loaded[1].values = {"5", "6", "7"};
    table.replaceRows(loaded);
    EXPECT_FALSE(second.isValid());
    EXPECT_FALSE(table.setTopic(second, "z"));
    EXPECT_EQ(topics(), (QByteArrayList{"x", "y"}));
    EXPECT_EQ(shown(1, 3), "7");
}

TEST_F(ResultsTableTest, SortByDemandKeepsHandlesOnTheirRows) {
    const ResultsTable::RowHandle r350 = add("r350", {"350"});
    const ResultsTable::RowHandle r1200 = add("r1200", {"1200"});
    const ResultsTable::RowHandle r90 = add("r90", {"90"});
    // Demand sorts as a number, highest first: 1200, 350, 90. Descending text order would give
    // "90", "350", "1200".
    table.sortByColumn(1);
    EXPECT_EQ(SortColumn, 1);
    EXPECT_EQ(topics(), (QByteArrayList{"r1200", "r350", "r90"}));
    EXPECT_EQ(r1200.row(), 0);
    EXPECT_EQ(r350.row(), 1);
    EXPECT_EQ(r90.row(), 2);
    // Filling a kept row after the sort reaches that row, wherever it now stands.
    EXPECT_TRUE(table.appendValue(r90, "5"));
    EXPECT_EQ(table.rowAt(2).values, (QByteArrayList{"90", "5"}));
    EXPECT_EQ(table.rowAt(0).values, QByteArrayList{"1200"});
}

TEST_F(ResultsTableTest, SortWithHalfBuiltRowKeepsEveryRow) {
    add("a", {"5", "12"});
    const ResultsTable::RowHandle building = add("building", {"7"});
    add("c", {"1", "700"});
    add("d", {"3", "?"});
    add("e", {"3", "5000"});
    // The half-built row lacks a supply value and "d" holds "?". Only the keeping of all five rows
    // is checked here, not their order.
    table.sortByColumn(2);
    EXPECT_EQ(SortColumn, 2);
    QByteArrayList sortedTopics = topics();
    EXPECT_EQ(sortedTopics.size(), 5);
    std::sort(sortedTopics.begin(), sortedTopics.end());
    EXPECT_EQ(sortedTopics, (QByteArrayList{"a", "building", "c", "d", "e"}));
    ASSERT_TRUE(building.isValid());
    EXPECT_EQ(table.rowAt(building.row()).topic, "building");
    EXPECT_TRUE(table.appendValue(building, "99"));
    EXPECT_EQ(table.rowAt(building.row()).values, (QByteArrayList{"7", "99"}));
}

TEST_F(ResultsTableTest, SortBySupplyThenAppendGoesToTheBottom) {
    add("s5000", {"1", "5000"});
    add("s12", {"1", "12"});
    add("s700", {"1", "700"});
    // Supply sorts lowest first. A row appended later is not sorted in and stays at the bottom.
    table.sortByColumn(2);
    EXPECT_EQ(topics(), (QByteArrayList{"s12", "s700", "s5000"}));
    add("s1", {"1", "1"});
    EXPECT_EQ(topics(), (QByteArrayList{"s12", "s700", "s5000", "s1"}));
}

TEST_F(ResultsTableTest, SortTwiceByTopicIsStable) {
    add("beta", {});
    add("Alpha", {});
    add("alpha2", {});
    add("_x", {});
    add("zebra", {});
    table.sortByColumn(0);
    const QByteArrayList once = topics();
    // This is the order expected for these topics. Sorting again must not move any of them.
    EXPECT_EQ(once, (QByteArrayList{"Alpha", "alpha2", "beta", "zebra", "_x"}));
    table.sortByColumn(0);
    EXPECT_EQ(topics(), once);
}

TEST_F(ResultsTableTest, ProfitSortUsesTheRegionalSeparator) {
    // The comma is the decimal separator here, so 2,875 counts above 2,25 and "high" comes first.
    // The C locale is put back at the end as well as in SetUp.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    add("low", {"1", "1", "2,25"});
    add("high", {"1", "1", "2,875"});
    table.sortByColumn(3);
    EXPECT_EQ(SortColumn, 3);
    EXPECT_EQ(topics(), (QByteArrayList{"high", "low"}));
    QLocale::setDefault(QLocale::c());
}

TEST_F(ResultsTableTest, SortOfTinyTableStillSetsTheColumn) {
    // Sorting an empty or one-row table still records the column.
    table.sortByColumn(3);
    EXPECT_EQ(SortColumn, 3);
    add("only", {"1"});
    table.sortByColumn(1);
    EXPECT_EQ(SortColumn, 1);
    EXPECT_EQ(topics(), QByteArrayList{"only"});
}

} // namespace
