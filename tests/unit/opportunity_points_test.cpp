// Which rows of the results table become which points of the opportunity map, on which scales.

#include "chart/LogAxis.h"
#include "chart/OpportunityPoints.h"
#include "chart/OpportunityScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// Builds a row from its topic and its Demand, Supply and Profitability texts, in that order.
ResultRow Row(const QByteArray& topic, const QList<QByteArray>& values) {
    ResultRow row;
    row.topic = topic;
    row.values = values;
    return row;
}

// One row's expected point. Demand and supply are checked only when plotted is true.
struct RowCase {
    const char* name;
    QList<QByteArray> values;
    bool plotted;
    double demand;
    double supply;
    std::optional<double> profitability; // nothing: unrated
};

TEST(OpportunityPoints, ReadsFiguresAsTheRatingDoes) {
    // Demand and Supply read as counts: commas, full stops and blanks are dropped, and they must
    // fit a 64-bit integer without a sign. A Profitability that won't read as a finite double,
    // such as "x", "?", "1e400" or nothing at all, leaves the point plotted but unrated. An
    // unreadable Demand or Supply drops the point.
    const RowCase cases[] = {
        {"plain", {"1200", "34", "42352.94"}, true, 1200, 34, 42352.94},
        {"thousands commas", {"1,200", "1,234,567", "1.17"}, true, 1200, 1234567, 1.17},
        {"full stops and blanks go", {"1.200", " 3 4 ", "0.5"}, true, 1200, 34, 0.5},
        {"supply 0", {"500", "0", "250000.00"}, true, 500, 0, 250000},
        {"demand 0", {"0", "10", "0.00"}, true, 0, 10, 0},
        {"largest 64-bit count",
         {"9,223,372,036,854,775,807", "3000000000", "x"},
         true,
         9223372036854775807.0,
         3000000000.0,
         std::nullopt},
        {"rating beyond a double", {"100", "50", "1e400"}, true, 100, 50, std::nullopt},
        {"no rating yet", {"100", "50"}, true, 100, 50, std::nullopt},
        {"rating unknown", {"100", "50", "?"}, true, 100, 50, std::nullopt},
        {"supply unknown", {"100", "?", "0.00"}, false, 0, 0, std::nullopt},
        {"supply not there yet", {"100"}, false, 0, 0, std::nullopt},
        {"nothing there yet", {}, false, 0, 0, std::nullopt},
        {"one past 64 bits", {"9223372036854775808", "5", "1"}, false, 0, 0, std::nullopt},
        {"30 digits", {"123456789012345678901234567890", "5", "1"}, false, 0, 0, std::nullopt},
        {"minus sign", {"-5", "10", "2.50"}, false, 0, 0, std::nullopt},
        {"letters", {"12a", "10", "1"}, false, 0, 0, std::nullopt},
        {"only punctuation", {" ,. ", "10", "1"}, false, 0, 0, std::nullopt},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The 7 is the row index carried into the point, so the map can find the table row.
        const std::optional<OpportunityPoint> point = PointOfRow(Row("t", c.values), 7);
        ASSERT_EQ(point.has_value(), c.plotted);
        if (!point)
            continue;
        EXPECT_EQ(point->row, 7);
        EXPECT_DOUBLE_EQ(point->demand, c.demand);
        EXPECT_DOUBLE_EQ(point->supply, c.supply);
        ASSERT_EQ(point->isRated(), c.profitability.has_value());
        if (c.profitability) {
            EXPECT_DOUBLE_EQ(point->profitability, *c.profitability);
        }
    }
}

// A file rated under one locale and opened under another places its points all the same.
TEST(OpportunityPoints, ReadsTheRatingWithEitherDecimalMark) {
    EXPECT_DOUBLE_EQ(PointOfRow(Row("t", {"10", "4", "25,50"}), 0)->profitability, 25.5);
    EXPECT_DOUBLE_EQ(PointOfRow(Row("t", {"10", "4", "25.50"}), 0)->profitability, 25.5);
    // "1.025,50" holds both marks, so the point is placed but left unrated.
    EXPECT_FALSE(PointOfRow(Row("t", {"10", "4", "1.025,50"}), 0)->isRated());
}

// Row 1's Supply is "?", so it is skipped and counted as unreadable. The remaining points keep
// table order with indexes 0, 2 and 3. Topics are never read, so raw or empty bytes change
// nothing.
TEST(OpportunityPoints, KeepsTableOrderAndRowIndexesWhateverTheTopic) {
    const std::vector<ResultRow> rows = {
        Row("caf\xc3\xa9 cr\xc3\xa8me", {"300", "12", "7500.00"}),
        Row("\xff\xfe raw bytes", {"20", "?", "0.00"}),
        Row("", {"40", "0", "1600.00"}),
        Row("<b>&amp;", {"1,000", "100", "10000.00"}),
    };
    const OpportunityPoints points = PointsOfRows(rows);
    ASSERT_EQ(points.plotted(), 3);
    EXPECT_EQ(points.points[0].row, 0);
    EXPECT_EQ(points.points[1].row, 2);
    EXPECT_EQ(points.points[2].row, 3);
    EXPECT_DOUBLE_EQ(points.points[2].demand, 1000);
    EXPECT_EQ(points.supplyUnreadable, 1);
    EXPECT_EQ(points.demandUnreadable, 0);
}

TEST(OpportunityPoints, CountsTheRowsNotShownByTheFigureThatDoesNotRead) {
    struct LineCase {
        std::vector<ResultRow> rows;
        QString notShown;
        QString summary;
        QString footer;
    };
    const ResultRow good = Row("g", {"10", "10", "10.00"});
    const ResultRow noSupply = Row("s", {"10", "?", "0.00"});
    const ResultRow noDemand = Row("d", {"", "10"});
    // The rows not shown are counted by the figure that failed: Demand before Supply. A zero count
    // gives an empty line, and the footer then shows only the plotted part.
    const LineCase cases[] = {
        {{}, "", "0 rows plotted, 0 not shown", "0 rows plotted"},
        {{good}, "", "1 row plotted, 0 not shown", "1 row plotted"},
        {{good, noSupply, noSupply, noSupply},
         "3 rows not shown: Supply ?",
         "1 row plotted, 3 not shown",
         "1 row plotted; 3 rows not shown: Supply ?"},
        {{noDemand, good, good},
         "1 row not shown: Demand ?",
         "2 rows plotted, 1 not shown",
         "2 rows plotted; 1 row not shown: Demand ?"},
        {{noDemand, noSupply, noDemand, noSupply, noSupply},
         "5 rows not shown: Demand ? 2, Supply ? 3",
         "0 rows plotted, 5 not shown",
         "0 rows plotted; 5 rows not shown: Demand ? 2, Supply ? 3"},
    };
    for (const LineCase& c : cases) {
        const OpportunityPoints points = PointsOfRows(c.rows);
        SCOPED_TRACE(c.summary.toStdString());
        EXPECT_EQ(NotShownLine(points), c.notShown);
        EXPECT_EQ(PlotSummary(points), c.summary);
        EXPECT_EQ(ImageFooter(points), c.footer);
    }
}

// Reduces ticks to their labels for comparison.
QStringList Labels(const std::vector<LogAxis::Tick>& ticks) {
    QStringList labels;
    for (const LogAxis::Tick& tick : ticks)
        labels.append(tick.label);
    return labels;
}

// 5 to 120 spans decades 1 to 1k, three steps, so 100 sits at 2/3. With zero shown, one extra step
// goes below 1, giving four steps, so 1 sits at 0.25 and 0 at the start.
TEST(LogAxis, SpansWholeDecadesAndPutsZeroOnTheLowestTick) {
    const LogAxis plain = LogAxis::covering(5, 120, false);
    EXPECT_EQ(Labels(plain.ticks()), (QStringList{"1", "10", "100", "1k"}));
    EXPECT_DOUBLE_EQ(plain.fraction(1), 0);
    EXPECT_DOUBLE_EQ(plain.fraction(100), 2.0 / 3);
    EXPECT_DOUBLE_EQ(plain.fraction(1000), 1);

    const LogAxis withZero = LogAxis::covering(5, 120, true);
    EXPECT_EQ(Labels(withZero.ticks()), (QStringList{"0", "1", "10", "100", "1k"}));
    EXPECT_DOUBLE_EQ(withZero.fraction(0), 0);
    EXPECT_DOUBLE_EQ(withZero.ticks().front().fraction, 0);
    EXPECT_DOUBLE_EQ(withZero.fraction(1), 0.25);
    EXPECT_DOUBLE_EQ(withZero.fraction(1000), 1);

    // Only zeros: the axis still has room, with 0 on its lowest tick.
    const LogAxis onlyZero = LogAxis::covering(0, 0, true);
    // Only zero still yields the decades 1 to 10 above the 0 tick.
    EXPECT_EQ(Labels(onlyZero.ticks()), (QStringList{"0", "1", "10"}));
    EXPECT_DOUBLE_EQ(onlyZero.fraction(0), 0);

    // One value: a decade of room above it.
    EXPECT_EQ(Labels(LogAxis::covering(100, 100, false).ticks()), (QStringList{"100", "1k"}));
}

// 1.2e29 rounds up to decade 30, so a value's fraction is log10(value)/30. Values past the end are
// held at 1. ticks(3) keeps every third of the 31 decades, 0, 3 … 30, which is 11 labels starting
// at 1 and 1k.
TEST(LogAxis, HandlesVeryLargeAndSmallValuesAndThinsItsLabels) {
    const LogAxis huge = LogAxis::covering(1, 1.2e29, false);
    EXPECT_EQ(huge.ticks().back().label, QStringLiteral("1e30"));
    EXPECT_DOUBLE_EQ(huge.fraction(1.2e29), std::log10(1.2e29) / 30);
    EXPECT_DOUBLE_EQ(huge.fraction(1e300), 1); // held to the end of the axis

    const std::vector<LogAxis::Tick> everyThird = huge.ticks(3);
    EXPECT_EQ(everyThird.size(), 11u);
    EXPECT_EQ(everyThird.front().label, QStringLiteral("1"));
    EXPECT_EQ(everyThird[1].label, QStringLiteral("1k"));

    EXPECT_EQ(Labels(LogAxis::covering(0.003, 0.5, false).ticks()),
              (QStringList{"0.001", "0.01", "0.1", "1"}));
    // The suffixes k, M, B and T cover up to 100T. From 1e15, and below 0.001, labels switch to
    // exponent form.
    EXPECT_EQ(DecadeLabel(-4), QStringLiteral("1e-4"));
    EXPECT_EQ(DecadeLabel(6), QStringLiteral("1M"));
    EXPECT_EQ(DecadeLabel(9), QStringLiteral("1B"));
    EXPECT_EQ(DecadeLabel(14), QStringLiteral("100T"));
    EXPECT_EQ(DecadeLabel(15), QStringLiteral("1e15"));
}

TEST(OpportunityScene, DrawsTheBestLastAndFindsEachRowsPoint) {
    // Row 1 has an unknown Supply and is not plotted. Row 2 has no rating, and row 3 is rated
    // 0.00, so the profitability scale must show zero.
    const std::vector<ResultRow> rows = {
        Row("best", {"100000", "1", "10000000000.00"}),
        Row("unknown", {"10", "?", "0.00"}),
        Row("unrated", {"50", "5"}),
        Row("worst", {"10", "1000000", "0.00"}),
        Row("middle", {"1000", "1000", "1000.00"}),
    };
    const OpportunityScene scene(PointsOfRows(rows));
    ASSERT_EQ(scene.points().plotted(), 4);

    QStringList order;
    for (int index : scene.drawingOrder())
        order.append(QString::fromLatin1(
            rows[std::size_t(scene.points().points[std::size_t(index)].row)].topic));
    // Unrated points are drawn first, then the rated ones from lowest to highest Profitability, so
    // the best lies on top.
    EXPECT_EQ(order, (QStringList{"unrated", "worst", "middle", "best"}));

    // A row with no point, and an index outside the table, both give -1.
    EXPECT_EQ(scene.pointOfRow(1), -1);
    EXPECT_EQ(scene.pointOfRow(99), -1);
    EXPECT_EQ(scene.pointOfRow(-1), -1);
    const OpportunityPoint& best = scene.points().points[std::size_t(scene.pointOfRow(0))];
    const OpportunityPoint& worst = scene.points().points[std::size_t(scene.pointOfRow(3))];
    EXPECT_EQ(best.row, 0);
    // Colour runs from 0 for the lowest rating to 1 for the highest, and is NaN for an unrated
    // point.
    EXPECT_DOUBLE_EQ(scene.colourFraction(best), 1);
    EXPECT_DOUBLE_EQ(scene.colourFraction(worst), 0);
    EXPECT_TRUE(
        std::isnan(scene.colourFraction(scene.points().points[std::size_t(scene.pointOfRow(2))])));
    EXPECT_TRUE(scene.hasUnrated());
    EXPECT_TRUE(scene.profitabilityAxis().showsZero());

    // The best niche sits bottom right, the worst top left.
    EXPECT_DOUBLE_EQ(scene.demandAxis().fraction(best.demand), 1);
    EXPECT_DOUBLE_EQ(scene.supplyAxis().fraction(best.supply), 0);
    EXPECT_DOUBLE_EQ(scene.demandAxis().fraction(worst.demand), 0);
    EXPECT_DOUBLE_EQ(scene.supplyAxis().fraction(worst.supply), 1);
}

TEST(OpportunityScene, EmptyTableGivesAnEmptySceneWithUsableScales) {
    const OpportunityScene scene(PointsOfRows({}));
    EXPECT_EQ(scene.points().plotted(), 0);
    EXPECT_TRUE(scene.drawingOrder().empty());
    EXPECT_EQ(scene.pointOfRow(0), -1);
    // With no points, the demand axis still spans one decade, from 1 to 10.
    EXPECT_EQ(Labels(scene.demandAxis().ticks()), (QStringList{"1", "10"}));
}

} // namespace
