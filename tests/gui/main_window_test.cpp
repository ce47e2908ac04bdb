// The main window as the user meets it: controls, menu, greeting, Clear, Exit, close while busy,
// header clicks and the maximised layout.

#include "BuildConfig.h"
#include "app/Forms.h"
#include "app/StatusLine.h"
#include "app/Unit1.h"
#include "dialogs/AnalUnit.h"
#include "dialogs/FilterUnit.h"
#include "dialogs/InfoUnit.h"
#include "dialogs/OvalButton.h"
#include "dialogs/ShellLauncher.h"
#include "research/ResearchState.h"
#include "results/ResultsTable.h"
#include "results/RowSort.h"

#include "support/DesignPlaces.h"
#include "support/ProgramWindows.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

namespace {

// Records each target it is asked to open and opens nothing, so the Website test can check exactly
// what the program handed to the shell.
class RecordingShell : public ShellLauncher {
public:
    // Targets in call order, duplicates kept; empty until open() is first called.
    QList<QByteArray> opened;
    void open(const QByteArray& target) override { opened.append(target); }
};

// Builds a row one call at a time: appendRow, then setTopic, then one appendValue per entry, so
// the entries fill the columns after Topic in order. For example, {"1200", "12", "3.00"} gives
// Demand 1200, Supply 12 and Profitability 3.00.
void AddRow(ResultsTable& table, const QByteArray& topic, const QList<QByteArray>& values) {
    const ResultsTable::RowHandle row = table.appendRow();
    table.setTopic(row, topic);
    for (const QByteArray& value : values)
        table.appendValue(row, value);
}

// Topics in the table's current row order, as QStrings so they compare directly with the
// QStringList literals in the sort test.
QStringList Topics(const ResultsTable& table) {
    QStringList topics;
    for (const ResultRow& row : table.rows())
        topics.append(QString::fromLatin1(row.topic));
    return topics;
}

// Separators become "-" so each expected list also fixes where the separators sit; other captions
// keep their & markers as stored.
QStringList MenuCaptions(const QList<QAction*>& actions) {
    QStringList captions;
    for (const QAction* action : actions)
        captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

// Every test function works on the one Form1. init() resets the table and StopRequested before
// each test; tests that change SeedTopic or SortColumn set them back themselves.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // In QtTest a failure in initTestCase skips every test function, so no test runs without the
    // program's windows.
    void initTestCase() { QVERIFY(ShowProgramWindows()); }

    void cleanupTestCase() { DestroyForms(); }

    // The close and Exit tests leave Form1 hidden. Showing it again and waiting until it is
    // exposed means geometry and mouse clicks act on a mapped window.
    void init() {
        if (!Form1->isVisible()) {
            Form1->show();
            QVERIFY(QTest::qWaitForWindowExposed(Form1));
        }
        // Earlier tests leave rows behind, and Exit sets StopRequested; both are cleared so each
        // test starts from the greeting state.
        Form1->Table->clear();
        StopRequested = false;
    }

    // Each control must be reachable under its design name, both through the pointer on its form
    // and by findChild on that form.
    void everyFormAndControlIsFoundByItsName() {
        const struct {
            QObject* form;
            const char* name;
            QObject* member;
        } named[] = {
            {qApp, "Form1", Form1},
            {Form1, "GroupBox1", Form1->GroupBox1},
            {Form1, "eBookBtn", Form1->eBookBtn},
            {Form1, "ArticleBtn", Form1->ArticleBtn},
            {Form1, "eZineBtn", Form1->eZineBtn},
            {Form1, "VideoBtn", Form1->VideoBtn},
            {Form1, "SoftwareBtn", Form1->SoftwareBtn},
            {Form1, "StopBtn", Form1->StopBtn},
            {Form1, "StartBitBtn", Form1->StartBitBtn},
            {Form1, "ListView1", Form1->ListView1},
            {Form1, "Label1", Form1->Label1},
            {Form1, "StatusBar1", Form1->StatusBar1},
            {Form1, "ProgressBar1", Form1->ProgressBar1},
            {Form1, "Table", Form1->Table},
            {Form1, "Open1", Form1->Open1},
            {Form1, "Save1", Form1->Save1},
            {Form1, "Export1", Form1->Export1},
            {Form1, "Clear1", Form1->Clear1},
            {Form1, "Exit1", Form1->Exit1},
            {Form1, "Analyze1", Form1->Analyze1},
            {Form1, "Filter1", Form1->Filter1},
            {Form1, "Chart1", Form1->Chart1},
            {Form1, "Website1", Form1->Website1},
            {Form1, "About1", Form1->About1},
            {Form1, "CopyRow1", Form1->CopyRow1},
            {Form1, "CopyAllRows1", Form1->CopyAllRows1},
            {Form1, "OpenDialog1", Form1->OpenDialog1},
            {Form1, "ResultsSaveDialog", Form1->ResultsSaveDialog},
            {Form1, "ExportDialog", Form1->ExportDialog},
            {InfoForm, "Panel1", InfoForm->Panel1},
            {InfoForm, "Image1", InfoForm->Image1},
            {InfoForm, "Label4", InfoForm->Label4},
            {InfoForm, "BitBtn3", InfoForm->BitBtn3},
            {InfoForm, "OvalButton2", InfoForm->OvalButton2},
            {InfoForm, "OvalButton1", InfoForm->OvalButton1},
            {FilterForm, "Label2", FilterForm->Label2},
            {FilterForm, "SpinEdit1", FilterForm->SpinEdit1},
            {FilterForm, "Label1", FilterForm->Label1},
            {FilterForm, "Bevel1", FilterForm->Bevel1},
            {FilterForm, "BitBtn2", FilterForm->BitBtn2},
            {FilterForm, "BitBtn1", FilterForm->BitBtn1},
            {AnalyzeForm, "Label1", AnalyzeForm->Label1},
            {AnalyzeForm, "Edit1", AnalyzeForm->Edit1},
            {AnalyzeForm, "BitBtn1", AnalyzeForm->BitBtn1},
            {AnalyzeForm, "BitBtn2", AnalyzeForm->BitBtn2},
        };
        // For each entry the pointer is non-null and its objectName matches. findChild must also
        // return that same object, so no other child of that name is found first.
        for (const auto& n : named) {
            QVERIFY2(n.member, n.name);
            QCOMPARE(n.member->objectName(), QLatin1String(n.name));
            // qApp marks Form1 itself: it is checked only by its objectName, with no form to
            // search.
            if (n.form != qApp)
                QCOMPARE(n.form->findChild<QObject*>(QLatin1String(n.name)), n.member);
        }
        // The three dialogs are checked by their own objectNames.
        QCOMPARE(InfoForm->objectName(), QStringLiteral("InfoForm"));
        QCOMPARE(FilterForm->objectName(), QStringLiteral("FilterForm"));
        QCOMPARE(AnalyzeForm->objectName(), QStringLiteral("AnalyzeForm"));
    }

    void startsWithTheGreetingAnEmptyTableAndDialogsInTheProgramFolder() {
        // The same greeting shows in statusText(), which is a QByteArray, and in the status bar
        // widget.
        QCOMPARE(Form1->statusText(),
                 QByteArray("Hi. Please select the future project you wish to accomplish..."));
        QCOMPARE(Form1->StatusBar1->text(),
                 QStringLiteral("Hi. Please select the future project you wish to accomplish..."));
        // A screen reader reads the greeting itself, not the name of the control.
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(Form1->StatusBar1);
        QVERIFY(status);
        QCOMPARE(status->text(QAccessible::Name),
                 QStringLiteral("Hi. Please select the future project you wish to accomplish..."));
        // "learn" is the seed that a fresh start researches.
        QCOMPARE(SeedTopic, QByteArray("learn"));
        QCOMPARE(Form1->Table->count(), 0);
        // AppDir is the application directory with a trailing slash.
        QCOMPARE(AppDir, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        // Comparing absolute paths ignores the trailing slash and any difference in how the folder
        // is spelled.
        QCOMPARE(QDir(Form1->OpenDialog1->directory()).absolutePath(), QDir(AppDir).absolutePath());
        QCOMPARE(QDir(Form1->ResultsSaveDialog->directory()).absolutePath(),
                 QDir(AppDir).absolutePath());
    }

    // The desktop's menu shows the installed icon, rendered by the build from the same picture;
    // the title bar and the task bar show the window's. At every size both are the one pie chart.
    void windowIconIsTheInstalledIcon_data() {
        // One data row per icon size, named after the size.
        QTest::addColumn<int>("size");
        for (int size : {16, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    // Every pixel of the window icon, rendered at this size, must match the icon the build
    // installs.
    void windowIconIsTheInstalledIcon() {
        QFETCH(int, size);
        // %1 is filled in twice, so a size of 32 reads the picture from "32x32/apps/…".
        const QImage installed(
            QStringLiteral(CORVENDI_ICON_BUILD_DIR "/%1x%1/apps/org.corvendi.Corvendi.png")
                .arg(size));
        QVERIFY2(!installed.isNull(), "the build renders the installed icon");
        // The window's pixmap is converted to the installed image's format, so pixelColor reads
        // both images the same way.
        const QImage window =
            Form1->windowIcon().pixmap(size, size).toImage().convertToFormat(installed.format());
        // A size mismatch fails here, before the loop reads pixels up to size − 1 in both images.
        QCOMPARE(window.size(), installed.size());
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QColor a = window.pixelColor(x, y);
                const QColor b = installed.pixelColor(x, y);
                // Each channel may be off by up to 8. For example, red 200 against 208 passes,
                // while 200 against 209 counts the pixel as differing.
                if (std::abs(a.red() - b.red()) > 8 || std::abs(a.green() - b.green()) > 8 ||
                    std::abs(a.blue() - b.blue()) > 8 || std::abs(a.alpha() - b.alpha()) > 8)
                    ++differing;
            }
        }
        // At 16 pixels the message reads, for example, "3 of 256 pixels differ".
        const QString message =
            QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(size * size);
        QVERIFY2(differing == 0, qPrintable(message));
    }

    void hasEveryControlAtItsPlace() {
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Corvendi"));
        // The design's size, or larger where the texts need more in the interface font.
        const QSize area = Form1->centralWidget()->size();
        // 347 − 19 = 328 is the design's client height less the 19-pixel status bar, which lies
        // outside the central widget.
        QVERIFY(area.width() >= 541 && area.height() >= 347 - 19);
        QVERIFY(Form1->statusBar()->height() >= 19);
        QVERIFY(!Form1->windowIcon().isNull());

        QCOMPARE(Form1->GroupBox1->title(), QStringLiteral("Select your next project...."));
        QVERIFY_DESIGN_PLACE(Form1->GroupBox1, QRect(17, 6, 451, 66));
        // Besides the design check, the group box's origin must be exact.
        QCOMPARE(Form1->GroupBox1->pos(), QPoint(17, 6));
        // Design rectangles relative to the group box or window. Stop has an empty caption and is
        // known by its icon, tooltip and accessible name.
        const struct {
            QPushButton* button;
            const char* caption;
            QRect place;
        } buttons[] = {
            {Form1->eBookBtn, "eBook", {12, 21, 70, 35}},
            {Form1->ArticleBtn, "Article", {87, 21, 70, 35}},
            {Form1->eZineBtn, "eZine", {162, 21, 70, 35}},
            {Form1->VideoBtn, "Video", {237, 21, 70, 35}},
            {Form1->SoftwareBtn, "Software/Service", {312, 21, 128, 35}},
            {Form1->StopBtn, "", {482, 27, 46, 35}},
        };
        // Each button must have its caption, its place, a 24×24 icon, a pointing-hand cursor and a
        // non-empty accessible name.
        for (const auto& b : buttons) {
            QCOMPARE(b.button->text(), QString::fromLatin1(b.caption));
            QVERIFY_DESIGN_PLACE(b.button, b.place);
            QCOMPARE(b.button->iconSize(), QSize(24, 24));
            QVERIFY2(!b.button->icon().isNull(), b.caption);
            QCOMPARE(b.button->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(!b.button->accessibleName().isEmpty());
        }
        QCOMPARE(Form1->StopBtn->toolTip(), QStringLiteral("Stop"));
        QCOMPARE(Form1->StopBtn->accessibleName(), QStringLiteral("Stop"));
        // Start exists with its caption but is never shown.
        QVERIFY(!Form1->StartBitBtn->isVisible());
        QCOMPARE(Form1->StartBitBtn->text(), QStringLiteral("Start"));
        // The project buttons keep their order and the 5 pixels between them; Stop keeps its
        // distance to the right edge.
        for (int i = 0; i + 1 < 5; ++i)
            QCOMPARE(buttons[i + 1].button->x() - buttons[i].button->geometry().right() - 1, 5);
        // Together with the loop above this fixes the whole row. eBook at x 12 with width 70 has
        // right() 81, so Article starts at 81 + 1 + 5 = 87.
        QCOMPARE(Form1->eBookBtn->pos(), QPoint(12, 21));
        // The design's 541 − (482 + 46) = 13 pixels from Stop's right edge to the window's edge.
        QCOMPARE(area.width() - Form1->StopBtn->geometry().right() - 1, 13);

        // The table spans the window less 2 pixels on the left and 5 on the right.
        const QRect table = Form1->ListView1->geometry();
        // 541 − (2 + 534) = 5 pixels on the right in the design; the exact checks below hold those
        // margins at any window width.
        QVERIFY_DESIGN_PLACE(Form1->ListView1, QRect(2, 80, 534, 226));
        QCOMPARE(table.x(), 2);
        QCOMPARE(area.width() - table.right() - 1, 5);
        QCOMPARE(Form1->Label1->text(),
                 QStringLiteral("Double-click on topic to narrow your research"));
        QVERIFY_DESIGN_PLACE(Form1->Label1, QRect(15, 310, 0, 0));
        QCOMPARE(Form1->Label1->x(), 15);
        // The hint must sit below the table, whatever the table's height.
        QVERIFY(Form1->Label1->y() > table.bottom());
    }

    // Each column starts at its design width, and a request to shrink it to 10 pixels is held at
    // the column's own minimum.
    void tableHasFourColumnsThatKeepTheirMinimumWidths() {
        QHeaderView* header = Form1->ListView1->header();
        const struct {
            const char* caption;
            int width;
            int minimum;
        } columns[] = {{"Topic", 165, 110},
                       {"Demand", 90, 65},
                       {"Supply", 90, 65},
                       {"Profitability", 100, 80}};
        QCOMPARE(Form1->Table->columnCount(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(Form1->Table->headerData(i, Qt::Horizontal).toString(),
                     QString::fromLatin1(columns[i].caption));
            QCOMPARE(header->sectionSize(i), columns[i].width);
            // 10 is below every minimum, so the width read back is the clamp. For Topic it is 110,
            // not 10.
            header->resizeSection(i, 10);
            QCOMPARE(header->sectionSize(i), columns[i].minimum);
            // The design width is put back so later tests see the normal layout.
            header->resizeSection(i, columns[i].width);
        }
        QCOMPARE(Form1->ListView1->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(Form1->ListView1->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(Form1->ListView1->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(Form1->ListView1->uniformRowHeights());
    }

    void menuHoldsEveryCommandInOrder() {
        QCOMPARE(MenuCaptions(Form1->menuBar()->actions()),
                 (QStringList{"&File", "Analyze", "Filt&er", "&Chart", "&Details", "&Help"}));
        // File is the first entry and Help the sixth, as the caption list above proves.
        QMenu* file = Form1->menuBar()->actions().at(0)->menu();
        QMenu* help = Form1->menuBar()->actions().at(5)->menu();
        QVERIFY(file && help);
        QCOMPARE(MenuCaptions(file->actions()),
                 (QStringList{"&Open file...", "&Save file...", "Ex&port...", "Data &sources...",
                              "-", "Clear", "-", "E&xit"}));
        QCOMPARE(MenuCaptions(help->actions()),
                 (QStringList{"Corvendi website", "-", "&About..."}));
        // These commands carry icons but no keyboard shortcuts; only the & mnemonics reach them
        // from the keyboard.
        for (QAction* action : {Form1->Open1, Form1->Save1, Form1->Clear1, Form1->Exit1,
                                Form1->Website1, Form1->About1}) {
            QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
            QVERIFY(action->shortcut().isEmpty());
        }
    }

    void clearEmptiesTheTableAndNothingElse() {
        AddRow(*Form1->Table, "a", {"1", "2", "3"});
        // Seed, sort column and status get distinct values, so any reset by Clear would show in
        // the checks below.
        SeedTopic = "kept seed";
        SortColumn = 2;
        Form1->showStatus("kept status");
        Form1->Clear1->trigger();
        QCOMPARE(Form1->Table->count(), 0);
        QCOMPARE(SeedTopic, QByteArray("kept seed"));
        QCOMPARE(SortColumn, 2);
        QCOMPARE(Form1->statusText(), QByteArray("kept status"));
        QVERIFY(!StopRequested);
        Form1->Clear1->trigger(); // on an empty table: nothing happens
        QCOMPARE(Form1->Table->count(), 0);
        // init() does not reset these globals, so they are set back here for the tests that
        // follow.
        SeedTopic = "learn";
        SortColumn = 0;
    }

    // Each header click sorts by that column. Demand 1200, 350, 90 sorts high to low; Supply 12,
    // 700, 5000 sorts low to high; Profitability 3.00, 2.00, 1.00 sorts high to low.
    void headerClickSortsByThatColumn() {
        AddRow(*Form1->Table, "beta", {"350", "5000", "1.00"});
        AddRow(*Form1->Table, "Alpha", {"1200", "12", "3.00"});
        AddRow(*Form1->Table, "alpha2", {"90", "700", "2.00"});
        QHeaderView* header = Form1->ListView1->header();
        const struct {
            int column;
            QStringList order;
        } clicks[] = {
            {1, {"Alpha", "beta", "alpha2"}},
            {2, {"Alpha", "alpha2", "beta"}},
            {0, {"Alpha", "alpha2", "beta"}},
            {3, {"Alpha", "alpha2", "beta"}},
        };
        for (const auto& click : clicks) {
            // The click lands in the middle of the section, in viewport coordinates, 5 pixels
            // below the header's top.
            const int x = header->sectionViewportPosition(click.column) +
                          header->sectionSize(click.column) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
            // SortColumn records the last column clicked.
            QCOMPARE(SortColumn, click.column);
            QCOMPARE(Topics(*Form1->Table), click.order);
        }
        // The order changes, but the header shows no sort arrow.
        QVERIFY(!header->isSortIndicatorShown());
        SortColumn = 0;
    }

    // ListView1DblClick is called directly with nothing selected: no run starts, the seed stays
    // and the row stays.
    void doubleClickWithoutSelectionDoesNothing() {
        AddRow(*Form1->Table, "learn guitar", {"1", "2", "3"});
        Form1->ListView1->clearSelection();
        Form1->ListView1DblClick();
        QVERIFY(!StopRequested);
        QCOMPARE(SeedTopic, QByteArray("learn"));
        QCOMPARE(Form1->Table->count(), 1);
    }

    void websiteOpensTheHomePageThroughTheShell() {
        RecordingShell shell;
        // The shell is a local, so it is unset before any check can leave the test while it is
        // still installed.
        SetShell(&shell);
        Form1->Website1->trigger();
        SetShell(nullptr);
        // Exactly one open call, with the home page from the build configuration.
        QCOMPARE(shell.opened, (QList<QByteArray>{CORVENDI_HOMEPAGE_URL}));
        QVERIFY(!StopRequested);
    }

    void isFixedInNormalStateAndGrowsItsTableWhenMaximised() {
        // In the normal state minimum and maximum size are equal, so the user cannot resize the
        // window.
        QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
        const QPoint buttonsBefore = Form1->GroupBox1->pos();
        const QSize normal = Form1->centralWidget()->size();
        const QRect tableBefore = Form1->ListView1->geometry();
        Form1->showMaximized();
        // Maximising happens through the window manager, so the test waits until the wider size
        // arrives.
        QTRY_VERIFY(Form1->centralWidget()->width() > normal.width());
        const int width = Form1->centralWidget()->width();
        QCOMPARE(Form1->ListView1->geometry().left(), 2);
        // The table keeps its 2-pixel left and 5-pixel right margins: 2 + 5 = 7.
        QCOMPARE(Form1->ListView1->width(), width - 7);
        QCOMPARE(Form1->StopBtn->geometry().right() + 1, width - 13);
        // Only the table and Stop follow the width; the project buttons stay where they were.
        QCOMPARE(Form1->GroupBox1->pos(), buttonsBefore);
        Form1->showNormal();
        // Back in the normal state, both the size and the table's geometry return to their earlier
        // values.
        QTRY_COMPARE(Form1->centralWidget()->size(), normal);
        QCOMPARE(Form1->ListView1->geometry(), tableBefore);
    }

    // While the RunScope lives, a run counts as under way. close() is held back until the scope
    // ends, and only then does the window hide.
    void closingWhileARunIsUnderWayWaitsForTheRunToReturn() {
        {
            ResearchSession::RunScope run(Form1->researchSession().windowClose());
            Form1->close(); // the close box: Stop is not pressed
            QVERIFY(Form1->isVisible());
            // Unlike Exit, the close box does not request Stop.
            QVERIFY(!StopRequested);
        }
        QVERIFY(!Form1->isVisible());
    }

    // Exit requests Stop at once but still waits for the run. With no run under way it closes
    // immediately.
    void exitPressesStopAndClosesOnceTheRunHasReturned() {
        {
            ResearchSession::RunScope run(Form1->researchSession().windowClose());
            Form1->Exit1->trigger();
            QVERIFY(StopRequested);
            QVERIFY(Form1->isVisible());
        }
        QVERIFY(!Form1->isVisible());
        // Shown again, with the flag cleared, to check Exit when no run is under way.
        Form1->show();
        StopRequested = false;
        Form1->Exit1->trigger();
        QVERIFY(!Form1->isVisible());
    }
};

} // namespace

// QTEST_MAIN creates the QApplication and runs the private slots in declaration order.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
