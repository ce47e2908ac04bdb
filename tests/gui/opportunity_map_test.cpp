// The opportunity map window: the Chart command, how the map follows the results table, what
// hover, click and double-click do, and the pictures that Save image writes.

#include "app/Forms.h"
#include "app/Unit1.h"
#include "chart/OpportunityMapPainter.h"
#include "chart/OpportunityMapWindow.h"
#include "chart/ProfitabilityColours.h"
#include "dataservice/TermSignalsStore.h"
#include "research/ResearchState.h"
#include "research/SuggestionWalk.h"
#include "results/ResultsTable.h"
#include "support/FakeServices.h"
#include "support/ModalDialogs.h"
#include "support/PaintCounter.h"
#include "support/ProgramWindows.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeView>
#include <QXmlStreamReader>
#include <QtTest>

#include <clocale>
#include <string>

#include <cmath>
#include <memory>

namespace {

// Fills a row through appendRow, setTopic and appendValue, so each call reaches the map as its own
// change, as when a row is built during a run.
void AddRow(ResultsTable& table, const QByteArray& topic, const QList<QByteArray>& values) {
    const ResultsTable::RowHandle row = table.appendRow();
    table.setTopic(row, topic);
    for (const QByteArray& value : values)
        table.appendValue(row, value);
}

// A complete row for replaceRows, with Profitability rated by RateProfitability from the given
// Demand and Supply.
ResultRow Row(const QByteArray& topic, const QByteArray& demand, const QByteArray& supply) {
    ResultRow row;
    row.topic = topic;
    row.values = {demand, supply, RateProfitability(demand, supply)};
    return row;
}

// Rows spread along a diagonal so that no two points share a place on the map.
std::vector<ResultRow> SpreadRows(int count) {
    std::vector<ResultRow> rows;
    for (int i = 0; i < count; ++i) {
        // Demand rises and Supply falls as i grows, and both are truncated to integers. For
        // example, i = 0 gives 10 and 10000000, and i = 30 gives 31 and 2511886, so every row
        // lands at its own place.
        const auto demand = static_cast<qint64>(std::pow(10.0, 1 + i / 60.0));
        const auto supply = static_cast<qint64>(std::pow(10.0, 7 - i / 50.0));
        rows.push_back(Row("topic " + QByteArray::number(i), QByteArray::number(demand),
                           QByteArray::number(supply)));
    }
    return rows;
}

// The Chart command shows the window, and the tests read it back from ChartForm; repeated triggers
// must give the same window.
OpportunityMapWindow* OpenChart() {
    Form1->Chart1->trigger();
    return Form1->ChartForm;
}

OpportunityMapView* Map() {
    return Form1->ChartForm->MapView;
}

// The accessible name always holds both counts, for example "2 rows plotted, 1 not shown". The
// visible text can differ and name the missing value instead.
QString Summary() {
    return Form1->ChartForm->SummaryLine->accessibleName();
}

// The trend text carries an explicit plus for growth, so 80 gives "+80 %" and −50 gives "-50 %".
// Every call holds the same December peak and 3 of 10 weak spots; only the seasonal flag decides
// whether the tooltip shows the season.
TermSignalsData Signals(const QString& term, long long trend, bool seasonal) {
    TermSignalsData data;
    data.term = term;
    data.trend.value = TrendReading{
        trend, (trend > 0 ? QStringLiteral("+%1 %") : QStringLiteral("%1 %")).arg(trend)};
    data.season.value = SeasonPeak{2025, 12, 2.0, seasonal, QStringLiteral("Dec, 2.0x")};
    TopTen top;
    top.weakSpots = 3;
    top.present = 10;
    top.text = QStringLiteral("3/10");
    data.topTen.value = top;
    return data;
}

// Maps a table row to its point and returns that point's colour fraction under the current
// colouring, NaN for an unrated point. The row must be plotted.
double ColourFractionOfRow(int row) {
    const OpportunityScene& scene = Map()->scene();
    return scene.colourFraction(scene.points().points[std::size_t(scene.pointOfRow(row))]);
}

// -1 when no table row is selected.
int SelectedTableRow() {
    const QModelIndexList rows = Form1->ListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace

class OpportunityMapTest : public QObject {
    Q_OBJECT

private slots:
    // The services are created before the windows and released only after DestroyForms, so every
    // run in these tests is answered by them.
    void initTestCase() {
        services_ = std::make_unique<FakeServices>();
        QVERIFY(ShowProgramWindows());
    }

    void cleanupTestCase() {
        DestroyForms();
        services_.reset();
    }

    // The double-click test moves the seed, so it is put back to "learn" along with the table and
    // Stop flag.
    void init() {
        Form1->Table->clear();
        StopRequested = false;
        SeedTopic = "learn";
    }

    // Closes any dialog a failed test left open, so it cannot block the next test.
    void cleanup() { modal::closeAllDialogs(); }

    // The Chart command sits between Filter and Details in the menu bar, and every trigger returns
    // the same window.
    void chartCommandSitsBetweenFilterAndHelpAndKeepsOneWindow() {
        QList<QAction*> bar = Form1->menuBar()->actions();
        QCOMPARE(bar.indexOf(Form1->Chart1), bar.indexOf(Form1->Filter1) + 1);
        // Details follows Chart, then Help.
        QCOMPARE(bar.at(bar.indexOf(Form1->Chart1) + 1)->text(), QStringLiteral("&Details"));
        QCOMPARE(bar.at(bar.indexOf(Form1->Chart1) + 2)->text(), QStringLiteral("&Help"));
        QCOMPARE(Form1->Chart1->text(), QStringLiteral("&Chart"));
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(Form1->menuBar());
        QVERIFY(menu);
        // The menu bar's accessible children follow the action order, and the spoken name drops
        // the & marker.
        QCOMPARE(menu->child(bar.indexOf(Form1->Chart1))->text(QAccessible::Name),
                 QStringLiteral("Chart"));

        // A row is present first, so Clear afterwards has something to empty while the map is
        // open.
        AddRow(*Form1->Table, "kept", {"10", "10", "10.00"});
        QPointer<OpportunityMapWindow> window = OpenChart();
        QVERIFY(window);
        QVERIFY(!StopRequested); // Chart leaves a run going
        QVERIFY(window->isVisible());
        // The map is not modal, so the main window and its menu stay usable.
        QVERIFY(!window->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(window->windowTitle(), QStringLiteral("Opportunity map"));
        QCOMPARE(window->accessibleName(), QStringLiteral("Opportunity map"));
        QCOMPARE(window->SaveImageBtn->accessibleName(), QStringLiteral("Save image"));
        QCOMPARE(window->SaveImageBtn->text(), QStringLiteral("Save image..."));
        QCOMPARE(window->minimumSize(), QSize(480, 360));
        // The window manager applies the resize later, hence the QTRY wait.
        window->resize(900, 700);
        QTRY_COMPARE(window->size(), QSize(900, 700));

        // The main window keeps taking commands while the map is open.
        Form1->Clear1->trigger();
        QCOMPARE(Form1->Table->count(), 0);

        // Triggering Chart on an open map returns the same object.
        QCOMPARE(OpenChart(), window.data());
        window->close();
        // QPointer would turn null if closing deleted the window.
        QVERIFY(window); // closing only hides it
        QVERIFY(!window->isVisible());
        QCOMPARE(OpenChart(), window.data());
        QVERIFY(window->isVisible());
    }

    // The summary tracks every table change: each value appended, each row deleted, each full
    // replacement and the clear.
    void followsInsertsValueChangesDeletesAndResets() {
        OpenChart();
        ResultsTable& table = *Form1->Table;
        QTRY_COMPARE(Summary(), QStringLiteral("0 rows plotted, 0 not shown"));

        // A row being built: its Demand first, then its Supply.
        const ResultsTable::RowHandle row = table.appendRow();
        table.setTopic(row, "first");
        // With only Topic and Demand the row cannot be plotted, and the visible line names the
        // missing Supply.
        table.appendValue(row, "1,000");
        QTRY_COMPARE(Summary(), QStringLiteral("0 rows plotted, 1 not shown"));
        QCOMPARE(Form1->ChartForm->SummaryLine->text(),
                 QStringLiteral("1 row not shown: Supply ?"));
        // A row is plotted once it has Demand and Supply; Profitability is not needed.
        table.appendValue(row, "10");
        QTRY_COMPARE(Summary(), QStringLiteral("1 row plotted, 0 not shown"));
        table.appendValue(row, "100000.00");

        // A Supply of "?" leaves the row unplotted, while the next row's Supply of "0" is plotted.
        AddRow(table, "second", {"50", "?", "0.00"});
        AddRow(table, "third", {"20", "0", "400.00"});
        QTRY_COMPARE(Summary(), QStringLiteral("2 rows plotted, 1 not shown"));
        QVERIFY(!Map()->isStale());
        // Points hold table row numbers: point 1 belongs to row 2 because row 1 ("second") is not
        // plotted.
        QCOMPARE(Map()->scene().points().points[1].row, 2);

        // Deleting row 1 moves "third" up, and its point follows to row 1 with Supply read as 0.0.
        table.deleteRow(1); // later rows move up
        QTRY_COMPARE(Summary(), QStringLiteral("2 rows plotted, 0 not shown"));
        QCOMPARE(Map()->scene().points().points[1].row, 1);
        QCOMPARE(Map()->scene().points().points[1].supply, 0.0);

        table.replaceRows(SpreadRows(40));
        QTRY_COMPARE(Summary(), QStringLiteral("40 rows plotted, 0 not shown"));
        table.clear();
        QTRY_COMPARE(Summary(), QStringLiteral("0 rows plotted, 0 not shown"));
    }

    void aHiddenMapCatchesUpWhenShownAgain() {
        OpenChart()->close();
        Form1->Table->replaceRows(SpreadRows(12));
        // Time for any queued update to arrive. The map must still be stale, since it was hidden.
        QTest::qWait(50);
        QVERIFY(Map()->isStale()); // nothing is rebuilt for a window nobody sees
        OpenChart();
        // No wait is needed here: showing the window again rebuilds the map before the summary is
        // read.
        QCOMPARE(Summary(), QStringLiteral("12 rows plotted, 0 not shown"));
    }

    void aSortLeavesThePointsAndTheSelectionFollows() {
        OpenChart();
        ResultsTable& table = *Form1->Table;
        table.replaceRows(
            {Row("beta", "90", "5"), Row("alpha", "1200", "700"), Row("gamma", "350", "12")});
        Form1->ListView1->selectionModel()->setCurrentIndex(
            table.index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTRY_COMPARE(Map()->selectedRow(), 2);
        const QPointF before = *Map()->positionOfRow(2);

        // Sorting by Demand gives alpha 1200, gamma 350, beta 90. Gamma moves to row 1; the map's
        // selection follows it and its point stays where it was.
        Form1->ListView1ColumnClick(ResultsTable::DemandColumn); // 1200, 350, 90
        QCOMPARE(table.rowAt(1).topic, QByteArray("gamma"));
        QTRY_COMPARE(Map()->selectedRow(), 1);
        QCOMPARE(*Map()->positionOfRow(1), before);
        QCOMPARE(Summary(), QStringLiteral("3 rows plotted, 0 not shown"));
    }

    void repaintsAtTheScreensPaceNotPerRow() {
        OpenChart();
        QVERIFY(QTest::qWaitForWindowExposed(Form1->ChartForm));
        // Counts the map's paint events from here until it is reset.
        auto counter = std::make_unique<PaintCounter>(Map());
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 400; ++i) {
            AddRow(*Form1->Table, "row " + QByteArray::number(i),
                   {QByteArray::number(10 + i), "100", "1.00"});
            // Each row is followed by an event pump, giving the map 400 chances to repaint.
            QCoreApplication::processEvents(); // as the walk pumps after every row
        }
        // The time is taken before the wait below; the three extra paints in the bound leave room
        // for the first and the last.
        const qint64 elapsed = clock.elapsed();
        QTRY_COMPARE(Summary(), QStringLiteral("400 rows plotted, 0 not shown"));
        const int paints = counter->paints;
        counter.reset();
        // About 60 refreshes a second at most: one per 16 ms, plus the first and the last.
        QVERIFY2(paints <= elapsed / 16 + 3,
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints).arg(elapsed)));
        QVERIFY(paints < 400);
    }

    void hoverShowsTopicDemandSupplyAndProfitability() {
        OpenChart();
        // The first topic has a UTF-8 é and the characters <, > and &. Demand "1,200" keeps its
        // thousands separator.
        Form1->Table->replaceRows({Row("caf\xc3\xa9 <b>&", "1,200", "34"), Row("plain", "5", "9")});
        QTRY_COMPARE(Summary(), QStringLiteral("2 rows plotted, 0 not shown"));
        // positionOfRow returns something that must be dereferenced; the row is plotted, so it
        // holds a position.
        const QPoint at = Map()->positionOfRow(0)->toPoint();
        QTest::mouseMove(Map(), at);
        QTRY_COMPARE(Map()->hoveredRow(), 0);
        const QString text = Map()->describeRow(0);
        // The special characters are escaped, so the tooltip shows them as typed rather than as
        // markup.
        QVERIFY2(text.contains(QStringLiteral("caf\u00e9 &lt;b&gt;&amp;")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Demand: 1,200")));
        QVERIFY(text.contains(QStringLiteral("Supply: 34")));
        QVERIFY(text.contains(QStringLiteral("Profitability: ") +
                              QString::fromLatin1(RateProfitability("1,200", "34"))));
        // The tooltip shown is exactly describeRow's text.
        QTRY_COMPARE(QToolTip::text(), text);

        QTest::mouseMove(Map(), QPoint(2, 2)); // nowhere near a point
        QTRY_COMPARE(Map()->hoveredRow(), -1);
    }

    // Coloured by trend, a point takes its place on the trend scale from the signals the window
    // holds; a term without a known trend is drawn as unknown, first, and the tooltip says so.
    void colouringByTrendUsesTheHeldTrendsAndTheTooltipTellsTheSignals() {
        // Trends are held for only two of the three topics; "unheld" gets none.
        OpportunityMapWindow* window = OpenChart();
        Form1->Table->replaceRows(
            {Row("fading", "100", "10"), Row("growing", "1000", "20"), Row("unheld", "50", "5")});
        Form1->Signals->hold(Signals("fading", -50, false));
        Form1->Signals->hold(Signals("growing", 80, true));
        auto* box = window->findChild<QComboBox*>(QStringLiteral("ColourByBox"));
        QVERIFY(box);
        QCOMPARE(box->accessibleName(), QStringLiteral("Colour by"));
        QCOMPARE(box->currentText(), QStringLiteral("Profitability"));
        // Kept to check that switching back to Profitability gives the same colour.
        const double profitabilityColour = ColourFractionOfRow(0);

        box->setCurrentIndex(box->findText(QStringLiteral("Trend")));
        QCOMPARE(Map()->colourBy(), OpportunityScene::ColourBy::Trend);
        // Both expected fractions equal 0.5 + trend / 200: −50 gives 0.25 and 80 gives 0.9.
        QCOMPARE(ColourFractionOfRow(0), 0.25);
        QCOMPARE(ColourFractionOfRow(1), 0.9);
        QVERIFY(std::isnan(ColourFractionOfRow(2)));
        QVERIFY(Map()->scene().hasUnrated());
        // The unknown first, the fastest growing last, so it stays on top.
        const std::vector<int>& order = Map()->scene().drawingOrder();
        QCOMPARE(Map()->scene().points().points[std::size_t(order.front())].row, 2);
        QCOMPARE(Map()->scene().points().points[std::size_t(order.back())].row, 1);
        // The picture shows the trend's colour where the point is.
        const QImage shot = Map()->grab().toImage();
        const QPoint at = Map()->positionOfRow(1)->toPoint();
        const QColor drawn = shot.pixelColor(at * shot.devicePixelRatio());
        const QColor expected = ProfitabilityColours::at(0.9);
        QVERIFY2(std::abs(drawn.hue() - expected.hue()) <= 12,
                 qPrintable(drawn.name() + QLatin1Char(' ') + expected.name()));

        QString text = Map()->describeRow(1);
        QVERIFY2(text.contains(QStringLiteral("Trend: +80 %")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Season: Dec, 2.0x")));
        QVERIFY(text.contains(QStringLiteral("Weak spots: 3/10")));
        text = Map()->describeRow(0);
        // "fading" was held with the seasonal flag off, so its season reads "none" even though a
        // peak is held.
        QVERIFY2(text.contains(QStringLiteral("Season: none")), qPrintable(text));
        text = Map()->describeRow(2);
        QVERIFY2(text.contains(QStringLiteral("Trend, season, weak spots: unknown")),
                 qPrintable(text));

        box->setCurrentIndex(box->findText(QStringLiteral("Profitability")));
        // The fraction must be exactly the earlier one, so no trend colouring remains.
        QCOMPARE(ColourFractionOfRow(0), profitabilityColour);
    }

    void clickSelectsTheRowAndScrollsItIntoView() {
        OpenChart();
        Form1->Table->replaceRows(SpreadRows(300));
        // Starting at the top puts row 250 out of view, so the check below proves the click
        // scrolled to it. Row 3 then scrolls back up.
        Form1->ListView1->scrollToTop();
        QTRY_COMPARE(Summary(), QStringLiteral("300 rows plotted, 0 not shown"));
        for (int row : {250, 3}) {
            QTest::mouseClick(Map(), Qt::LeftButton, {}, Map()->positionOfRow(row)->toPoint());
            // A click on a point sets both the selection and the current row.
            QCOMPARE(SelectedTableRow(), row);
            QCOMPARE(Form1->ListView1->currentIndex().row(), row);
            const QRect shown = Form1->ListView1->visualRect(Form1->Table->index(row, 0));
            // The middle of the row's rectangle must lie inside the visible viewport.
            QVERIFY(Form1->ListView1->viewport()->rect().contains(shown.center()));
            QTRY_COMPARE(Map()->selectedRow(), row);
        }
        QVERIFY(!StopRequested);
        // A click beside every point leaves the selection alone.
        QTest::mouseClick(Map(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(SelectedTableRow(), 3);
    }

    void doubleClickNarrowsTheResearchAsTheRowDoes() {
        OpenChart();
        // click() returns only after the run is done, so the status can be checked straight after.
        Form1->eBookBtn->click(); // a run on "learn" fills table and map together
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
        QCOMPARE(Form1->Table->count(), 2); // "learn tips" and "learn books"; the seed row goes
        QTRY_COMPARE(Summary(), QStringLiteral("2 rows plotted, 0 not shown"));

        // The index of "learn tips" is looked up rather than assumed, because row order comes from
        // the services.
        int tips = -1;
        for (int i = 0; i < Form1->Table->count(); ++i)
            if (Form1->Table->rowAt(i).topic == "learn tips")
                tips = i;
        QVERIFY(tips >= 0);
        QTest::mouseDClick(Map(), Qt::LeftButton, {}, Map()->positionOfRow(tips)->toPoint());

        QCOMPARE(SeedTopic, QByteArray("learn tips"));
        // The last suggestion request is for the new seed, with its space sent as %20.
        QCOMPARE(services_->suggestionTerms().back(), std::string("learn%20tips"));
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
        QList<QByteArray> topics;
        for (const ResultRow& row : Form1->Table->rows())
            topics.append(row.topic);
        // mid(1) drops the first topic the services list for that seed, which is the seed row the
        // run removes.
        QCOMPARE(topics, FakeServices::topicsFor("learn tips").mid(1));
        QTRY_COMPARE(Summary(), QStringLiteral("2 rows plotted, 0 not shown"));

        // Clear empties the map; a new run fills it again while it stays open.
        Form1->Clear1->trigger();
        QTRY_COMPARE(Summary(), QStringLiteral("0 rows plotted, 0 not shown"));
        Form1->VideoBtn->click();
        QTRY_COMPARE(Summary(), QStringLiteral("2 rows plotted, 0 not shown"));
        QVERIFY(Form1->ChartForm->isVisible());
    }

    void saveImageWritesPngAndSvg() {
        OpportunityMapWindow* window = OpenChart();
        // A window smaller than the exported picture; the PNG below still comes out at 1200×900.
        window->resize(640, 480);
        QTRY_COMPARE(window->size(), QSize(640, 480));
        // The best niche (many searches, few pages) and the weakest, at the two ends of the scale.
        Form1->Table->replaceRows({Row("best", "900000", "1"), Row("weakest", "10", "90000000"),
                                   Row("middle", "3000", "3000")});
        QTRY_COMPARE(Summary(), QStringLiteral("3 rows plotted, 0 not shown"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        const QString png = dir.filePath("map.png");
        QVERIFY(window->saveImage(png));
        QCOMPARE(window->SaveOutcome->text(), QStringLiteral("Saved map.png"));
        QImageReader reader(png);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(1200, 900)); // a small window still gives a sharp picture
        // The points are drawn in their colours: the best warm, the weakest cool.
        const OpportunityScene& scene = Map()->scene();
        // The plot area is recomputed for the image's rectangle with the map's font. Positions
        // then come from the same function the painter uses, so each read lands on a point's
        // centre.
        const QRectF plot = OpportunityMapPainter::plotArea(
            QRectF(image.rect()), Map()->font(), {QStringLiteral("t"), QStringLiteral("f")});
        const auto pixelOf = [&](int row) {
            const OpportunityPoint& point =
                scene.points().points[std::size_t(scene.pointOfRow(row))];
            return image.pixelColor(OpportunityMapPainter::position(scene, point, plot).toPoint());
        };
        const QColor best = pixelOf(0);
        const QColor weakest = pixelOf(1);
        // The best row's pixel must be red by a margin of 80 over blue, the weakest row's blue by
        // 20 over red.
        QVERIFY2(best.red() > best.blue() + 80, qPrintable(best.name()));
        QVERIFY2(weakest.blue() > weakest.red() + 20, qPrintable(weakest.name()));

        window->resize(1400, 1000);
        QTRY_COMPARE(window->size(), QSize(1400, 1000));
        // At 1400×1000, larger than 1200×900, the PNG takes the window's own size.
        QVERIFY(window->saveImage(png)); // a larger window gives its own size
        QCOMPARE(QImageReader(png).size(), QSize(1400, 1000));

        const QString svg = dir.filePath("map.svg");
        QVERIFY(window->saveImage(svg));
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        // The SVG's view box matches the window's size.
        QCOMPARE(renderer.viewBox(), QRect(0, 0, 1400, 1000));
        QFile svgFile(svg);
        QVERIFY(svgFile.open(QIODevice::ReadOnly));
        const QByteArray svgText = svgFile.readAll();
        QVERIFY(svgText.contains("<svg"));
        QVERIFY(svgText.contains("Opportunity map"));

        // A folder that does not exist: no file, and the window says so.
        QVERIFY(!window->saveImage(dir.filePath("missing/map.png")));
        QCOMPARE(window->SaveOutcome->text(), QStringLiteral("Could not save map.png"));
        // Sets the window to a common size for the tests that follow.
        window->resize(760, 560);
    }

    // The SVG's numbers are written as the format wants them under a comma-decimal locale too:
    // the file does not change with the C library's locale, and every coordinate, size and
    // opacity is a plain number.
    void svgNumbersStayTheSameInACommaDecimalLocale() {
        // The current C locale is copied now, since setlocale's returned string can change with
        // later calls.
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        // Without this locale installed the test fails here instead of passing under a dot-decimal
        // locale.
        QVERIFY2(std::setlocale(LC_ALL, "de_DE.UTF-8"),
                 "de_DE.UTF-8 is not generated (scripts/test.sh generates it)");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The guard restores both locales however the test ends, including an early return from a
        // failed QVERIFY.
        const auto restore = qScopeGuard([&previous] {
            std::setlocale(LC_ALL, previous.c_str());
            QLocale::setDefault(QLocale::system());
        });
        OpportunityMapWindow* window = OpenChart();
        window->resize(700, 500);
        QTRY_COMPARE(window->size(), QSize(700, 500));
        Form1->Table->replaceRows({Row("best", "900000", "7"), Row("weakest", "10", "90000000"),
                                   Row("middle", "3000", "3001")});
        QTRY_COMPARE(Summary(), QStringLiteral("3 rows plotted, 0 not shown"));
        // Row 0's Profitability text holds a comma, so the program's numbers are really formatted
        // with comma decimals in this run.
        QVERIFY(Form1->Table->rowAt(0).values.at(2).contains(','));
        QTemporaryDir dir;
        const QString comma = dir.filePath("comma.svg");
        QVERIFY(window->saveImage(comma));
        const QString plain = dir.filePath("plain.svg");
        // The same map is saved again under the C locale and the German one set back; the two
        // files must match byte for byte.
        std::setlocale(LC_ALL, "C");
        QVERIFY(window->saveImage(plain));
        std::setlocale(LC_ALL, "de_DE.UTF-8");

        QFile file(comma);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        QFile plainFile(plain);
        QVERIFY(plainFile.open(QIODevice::ReadOnly));
        QCOMPARE(svg, plainFile.readAll());

        // Attributes whose values must be plain numbers; all other attributes are not checked.
        static const QStringList numeric = {"x",
                                            "y",
                                            "width",
                                            "height",
                                            "x1",
                                            "y1",
                                            "x2",
                                            "y2",
                                            "cx",
                                            "cy",
                                            "r",
                                            "rx",
                                            "ry",
                                            "font-size",
                                            "stroke-width",
                                            "opacity",
                                            "fill-opacity",
                                            "stroke-opacity"};
        // Accepts, for example, "12", "-3.5", ".5", "1e-3", "10px" and "50%", and rejects "3,5".
        static const QRegularExpression number(QStringLiteral(
            "^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?(px|pt|mm|cm|in|%)?$"));
        QXmlStreamReader reader(svg);
        int checked = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            for (const QXmlStreamAttribute& a : reader.attributes()) {
                if (!numeric.contains(a.name().toString()))
                    continue;
                ++checked;
                QVERIFY2(number.match(a.value()).hasMatch(),
                         qPrintable(a.name().toString() + "=" + a.value().toString()));
            }
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        // More than 20 numeric attributes must have been checked, so a nearly empty SVG cannot
        // pass.
        QVERIFY2(checked > 20, qPrintable(QString::number(checked)));
        window->resize(760, 560);
    }

    void saveImageButtonAsksForTheNameAndTakesTheTypeFromIt() {
        OpportunityMapWindow* window = OpenChart();
        Form1->Table->replaceRows(SpreadRows(30));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFileDialog* dialog = window->ImageSaveDialog;
        // PNG is listed first. A name typed without an extension is saved as PNG, as "plain"
        // becomes plain.png below.
        QCOMPARE(dialog->nameFilters(), (QStringList{"PNG image (*.png)", "SVG image (*.svg)"}));
        for (const QString& typed : {QStringLiteral("typed.svg"), QStringLiteral("plain")}) {
            // Runs the lambda once the dialog is shown, inside the modal loop that the click below
            // starts.
            modal::whenShown(dialog, [&] {
                dialog->setDirectory(dir.path());
                // Typed into the name field as the user would: selectFile() leaves a field that
                // has the focus alone.
                auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(edit);
                edit->setText(typed);
                static_cast<QDialog*>(dialog)->accept(); // as "Save" is pressed
            });
            // If the dialog is never accepted, the timer closes it after 20 s so the test does not
            // hang.
            QTimer safety;
            safety.setSingleShot(true);
            QObject::connect(&safety, &QTimer::timeout, &modal::closeAllDialogs);
            safety.start(20000);
            window->SaveImageBtn->click();
            // Still active means the click returned through the lambda's accept, not through the
            // timer.
            QVERIFY(safety.isActive());
        }
        QVERIFY(QSvgRenderer(dir.filePath("typed.svg")).isValid());
        QCOMPARE(QImageReader(dir.filePath("plain.png")).format(), QByteArray("png"));
    }

private:
    std::unique_ptr<FakeServices> services_;
};

// QTEST_MAIN creates the QApplication and runs the private slots in declaration order.
QTEST_MAIN(OpportunityMapTest)
#include "opportunity_map_test.moc"
