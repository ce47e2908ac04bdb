// File > Export and the table's Copy commands as the user meets them: the menu item, the
// export dialog and what it hands to the writers, the message box on failure, Ctrl+C and the
// table's context menu.

#include "app/Forms.h"
#include "app/Unit1.h"
#include "dataservice/TermSignalsStore.h"
#include "research/ResearchState.h"
#include "results/CsvExport.h"
#include "results/ResultsTable.h"
#include "results/SignalColumns.h"
#include "support/FileDialogs.h"
#include "support/ModalDialogs.h"
#include "support/ProgramWindows.h"
#include "support/SignalMonths.h"
#include "support/TestFiles.h"
#include "text/NumberReading.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

using modal::choose;
using modal::typeName;

// The first entry is the topic and the rest become values in order. An empty list gives an empty
// topic and no values, because value(0) falls back to a default.
std::vector<ResultRow> makeRows(const QList<QByteArrayList>& rows) {
    std::vector<ResultRow> table;
    for (const QByteArrayList& row : rows) {
        ResultRow r;
        r.topic = row.value(0);
        for (qsizetype i = 1; i < row.size(); ++i)
            r.values.append(row[i]);
        table.push_back(std::move(r));
    }
    return table;
}

// Does the reverse of makeRows, so comparing the result with kRows shows the table is unchanged.
QList<QByteArrayList> tableRows() {
    QList<QByteArrayList> rows;
    for (const ResultRow& row : Form1->Table->rows())
        rows.append(QByteArrayList{row.topic} + QByteArrayList(row.values));
    return rows;
}

// Takes File to be the first action on the menu bar.
QMenu* fileMenu() {
    return Form1->menuBar()->actions().at(0)->menu();
}

// Picks a filter in the dialog's file type box as the user does, from the keyboard.
void pickFilter(QFileDialog* dialog, int index) {
    // "fileTypeCombo" is the object name of the filter box in Qt's own widget-based file dialog.
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(box);
    // Steps with the arrow keys, so the box sends the same signals as a user's choice would.
    while (box->currentIndex() < index)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > index)
        QTest::keyClick(box, Qt::Key_Up);
}

struct Boxes {
    // Boxes with a Yes button are counted in overwriteQuestions instead of being recorded here.
    QStringList texts; // the message boxes that reported something
    int overwriteQuestions = 0;
};

// Runs File > Export with Body driving its dialog. A question whether to replace a file is
// answered Yes; every other message box is recorded.
bool exportWith(const std::function<void(QFileDialog*)>& body, Boxes* boxes) {
    // withFileDialog triggers Export, runs body on the dialog and hands each message box to the
    // handler below. The tests treat a true result as the run having completed.
    return modal::withFileDialog([] { Form1->Export1->trigger(); }, body,
                                 [boxes](QMessageBox* box) {
                                     // Any box with a Yes button is taken as the question whether
                                     // to replace a file, and is answered Yes.
                                     if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                                         ++boxes->overwriteQuestions;
                                         yes->click();
                                         return;
                                     }
                                     boxes->texts.append(box->text());
                                 });
}

// Opens the table's context menu over Row and returns its captions, choosing Choice if given.
QStringList contextMenuOver(int row, const QString& choice = {}) {
    QTreeView* view = Form1->ListView1;
    const QPoint at = view->visualRect(Form1->Table->index(row, 0)).center();
    // The right click makes the row current first, so Copy row acts on it.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
    QStringList captions;
    // The menu runs its own event loop. This zero timer fires inside that loop, reads the
    // captions, and either picks Choice or closes the menu.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            captions.append(action->text());
            if (action->text() == choice) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        // With no matching caption the menu is closed, so its loop returns.
        menu->close();
    });
    // If a popup is still open after ten seconds, it is closed, so a menu the timer never reached
    // cannot hang the test.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    safety.start(10000);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    // sendEvent is synchronous, so captions has been filled by the time it returns.
    QApplication::sendEvent(view->viewport(), &event);
    return captions;
}

// The rows cover a UTF-8 é and a comma inside a topic, a topic that starts with "=", a negative
// number, and "?" for an unknown value.
const QList<QByteArrayList> kRows = {
    {"learn guitar", "1200", "35000", "0.03"},
    {"caf\xC3\xA9, au lait", "800", "?", "0"},
    {"=cmd", "-5", "12", "7.5"},
};

// The seventeen signal cells of a row whose signals the window does not hold.
const QString kNoSignals = QString(SignalColumns::kColumns, QLatin1Char('\t'));

// The signal columns as the window makes them from what it holds now.
SignalColumns signalColumns() {
    // Uses the same store lookup and today's date as the window, so expected output is built the
    // way the window builds it.
    return SignalColumns(
        Form1->Table->rows(), [](const QString& term) { return Form1->Signals->find(term); },
        QDate::currentDate());
}

// Signals as the data service gives them for a term: twelve months of 2025, and a guessed
// intent; the top ten unknown.
TermSignalsData HeldSignals(const QString& term) {
    TermSignalsData data;
    data.term = term;
    // Month m gets 100 × m searches, so January has 100 and December 1200.
    data.months.value = MonthsOfYear(2025, 1, [](int month) { return 100LL * month; });
    data.trend.value = TrendReading{-12, QStringLiteral("-12 %")};
    data.season.value = SeasonPeak{2025, 12, 1.9, true, QStringLiteral("Dec, 1.9x")};
    // The top ten is unknown, so its export fields stay empty.
    data.topTen.unknownWhy = QStringLiteral("the Supply source gives no results list");
    data.intent.value = IntentGuess{QStringLiteral("informational"), true};
    data.question.value = false;
    data.peopleAlsoAsk.value = QStringList();
    return data;
}

} // namespace

class ExportCommandTest : public QObject {
    Q_OBJECT

private slots:
    // The program windows must be up before any test triggers their commands.
    void initTestCase() {
        QVERIFY(ShowProgramWindows());
        QVERIFY(dir_.isValid());
    }

    void cleanupTestCase() { DestroyForms(); }

    // Each test starts from the same three rows and status, with StopRequested false, so a test
    // can see the export set it.
    void init() {
        Form1->Table->replaceRows(makeRows(kRows));
        Form1->showStatus("Research Done!");
        StopRequested = false;
    }

    // Closes any dialog a failed test left open, so it cannot block the next test.
    void cleanup() { modal::closeAllDialogs(); }

    void exportFollowsSaveInTheFileMenu() {
        const QList<QAction*> actions = fileMenu()->actions();
        const qsizetype at = actions.indexOf(Form1->Export1);
        QCOMPARE(at, actions.indexOf(Form1->Save1) + 1);
        QCOMPARE(Form1->Export1->text(), QStringLiteral("Ex&port..."));
        QVERIFY(Form1->Export1->shortcut().isEmpty());
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(fileMenu());
        QVERIFY(menu);
        // The accessible child at the same index as the action gives the caption without the &
        // mnemonic.
        QAccessibleInterface* item = menu->child(static_cast<int>(at));
        QVERIFY(item);
        QCOMPARE(item->text(QAccessible::Name), QStringLiteral("Export..."));
    }

    void theDialogOffersBothFormatsInTheResultsFolder() {
        QFileDialog* dialog = Form1->ExportDialog;
        // CSV is filter 0 and Excel filter 1, the indexes pickFilter uses below.
        QCOMPARE(dialog->nameFilters(), (QStringList{QStringLiteral("CSV files (*.csv)"),
                                                     QStringLiteral("Excel workbooks (*.xlsx)")}));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The export dialog opens in the same folder as the results Save dialog.
        QCOMPARE(QDir(dialog->directory()).absolutePath(),
                 QDir(Form1->ResultsSaveDialog->directory()).absolutePath());
    }

    void aCsvIsWrittenAndNothingElseChanges() {
        Boxes boxes;
        // A name without an extension, under the default filter, gives table.csv.
        QVERIFY(exportWith([&](QFileDialog* d) { choose(d, dir_.filePath("table")); }, &boxes));
        QVERIFY(StopRequested);
        QCOMPARE(boxes.texts, QStringList());
        const QString name = dir_.filePath("table.csv");
        const SignalColumns columns = signalColumns();
        // The file must equal CsvExportBytes for the same rows, regional decimal separator and
        // current signal columns, so the command writes nothing else.
        QCOMPARE(readAll(name),
                 CsvExportBytes(makeRows(kRows), RegionalDecimalSeparator(), &columns));
        QCOMPARE(tableRows(), kRows);
        // The export leaves the status text as it was.
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
    }

    void theNameOrElseTheFilterChoosesTheFormat() {
        Boxes boxes;
        // No extension: the filter picked gives it.
        QVERIFY(exportWith(
            [&](QFileDialog* d) {
                pickFilter(d, 1);
                choose(d, dir_.filePath("book"));
            },
            &boxes));
        // An xlsx workbook is a ZIP archive, so it starts with the ZIP signature.
        QVERIFY(readAll(dir_.filePath("book.xlsx")).startsWith("PK\x03\x04"));
        // An extension of its own wins over the filter.
        QVERIFY(exportWith(
            [&](QFileDialog* d) {
                pickFilter(d, 1);
                choose(d, dir_.filePath("plain.csv"));
            },
            &boxes));
        // The CSV starts with the UTF-8 byte order mark and then the "Topic," header.
        QVERIFY(readAll(dir_.filePath("plain.csv")).startsWith("\xEF\xBB\xBFTopic,"));
        QVERIFY(exportWith(
            [&](QFileDialog* d) {
                pickFilter(d, 0);
                choose(d, dir_.filePath("sheet.xlsx"));
            },
            &boxes));
        QVERIFY(readAll(dir_.filePath("sheet.xlsx")).startsWith("PK\x03\x04"));
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(tableRows(), kRows);
    }

    void cancellingWritesNothingButStopIsPressed() {
        const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
        Boxes boxes;
        QVERIFY(exportWith(
            [&](QFileDialog* d) {
                // A name is typed, then the dialog is cancelled.
                typeName(d, dir_.filePath("cancelled.csv"));
                d->reject();
            },
            &boxes));
        QVERIFY(StopRequested);
        // The folder holds the same files as before, so cancelling created nothing.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
        QCOMPARE(boxes.texts, QStringList());
    }

    void aFolderThatVanishedIsReportedWithTheFileAndTheReason() {
        QTemporaryDir doomed;
        const QString name = doomed.filePath("lost.xlsx");
        Boxes boxes;
        QVERIFY(exportWith(
            [&](QFileDialog* d) {
                typeName(d, name);
                // The folder is removed after the name is typed but before the dialog is accepted,
                // so the write fails on a missing folder.
                QVERIFY(doomed.remove());
                static_cast<QDialog*>(d)->accept();
            },
            &boxes));
        // There is exactly one box, and it names the file in native form together with the
        // system's reason.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QDir::toNativeSeparators(name)),
                 qPrintable(boxes.texts[0]));
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("No such file or directory")),
                 qPrintable(boxes.texts[0]));
        // The export does not create the removed folder again.
        QVERIFY(!QFileInfo::exists(doomed.path()));
        QCOMPARE(tableRows(), kRows);
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
    }

    void aWriteThatFailsPartWayKeepsTheOldFileAndSaysSo() {
        const QString name = dir_.filePath("old.csv");
        QVERIFY(writeAll(name, "old content"));
        QList<QByteArrayList> many;
        // 5000 rows of CSV are far more than the 16 KiB size limit set below, so the write fails
        // part way.
        for (int i = 0; i < 5000; ++i)
            many.append({"row " + QByteArray::number(i), "100", "200", "0.5"});
        Form1->Table->replaceRows(makeRows(many));

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, going over the file size limit makes the write fail instead of
        // ending the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        Boxes boxes;
        const bool ran = exportWith(
            [&](QFileDialog* d) {
                typeName(d, name);
                rlimit small = saved;
                // 16 × 1024 = 16384 bytes.
                small.rlim_cur = 16 * 1024;
                // The limit is set inside the body, after the dialog is open, so only the export's
                // write runs under it.
                setrlimit(RLIMIT_FSIZE, &small);
                static_cast<QDialog*>(d)->accept();
            },
            &boxes);
        // The limits are restored before any check, because a failing QVERIFY returns early and
        // would leave them in place.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(ran);
        // old.csv already exists, so there is exactly one question whether to replace it.
        QCOMPARE(boxes.overwriteQuestions, 1);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QDir::toNativeSeparators(name)),
                 qPrintable(boxes.texts[0]));
        // The old file keeps its content, so a failed write does not damage it.
        QCOMPARE(readAll(name), QByteArray("old content"));
        QCOMPARE(Form1->Table->count(), 5000);
    }

    void ctrlCCopiesTheSelectedRow() {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Form1->activateWindow();
        // The key press goes through only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTreeView* view = Form1->ListView1;
        view->setFocus();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before")); // no selection

        view->setCurrentIndex(Form1->Table->index(1, 2)); // any cell selects its whole row
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        // The row is joined with tabs, the topic is left unquoted despite its comma, and
        // kNoSignals adds seventeen tabs for its empty signal cells.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("café, au lait\t800\t?\t0") + kNoSignals);
    }

    void theContextMenuCopiesTheRowOrTheWholeTable() {
        QCOMPARE(contextMenuOver(2), (QStringList{"Copy row", "Copy all rows", "Details..."}));
        // Copy row has the platform Copy shortcut, which is what Ctrl+C reached in the previous
        // test.
        QCOMPARE(Form1->CopyRow1->shortcut(), QKeySequence(QKeySequence::Copy));

        contextMenuOver(2, QStringLiteral("Copy row"));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("=cmd\t-5\t12\t7.5") + kNoSignals);

        contextMenuOver(0, QStringLiteral("Copy all rows"));
        // The header is the four table captions followed by the signal captions. Rows are
        // separated by \n, with no newline after the last one.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Topic\tDemand\tSupply\tProfitability\t") +
                     signalColumns().captions().join(QLatin1Char('\t')) +
                     QStringLiteral("\nlearn guitar\t1200\t35000\t0.03") + kNoSignals +
                     QStringLiteral("\ncafé, au lait\t800\t?\t0") + kNoSignals +
                     QStringLiteral("\n=cmd\t-5\t12\t7.5") + kNoSignals);
        QCOMPARE(tableRows(), kRows);
    }

    // The window's export carries what its store holds: figures as numbers, an unknown signal
    // (the top ten here, and everything of the rows it holds nothing for) as an empty field.
    void theExportCarriesTheSignalsTheWindowHolds() {
        // Signals are held for guitar only; the other two rows have none.
        Form1->Signals->hold(HeldSignals(QStringLiteral("learn guitar")));
        Boxes boxes;
        QVERIFY(
            exportWith([&](QFileDialog* d) { choose(d, dir_.filePath("signals.csv")); }, &boxes));
        const QByteArray written = readAll(dir_.filePath("signals.csv"));
        const char sep = CsvFieldSeparator(RegionalDecimalSeparator());
        const QList<QByteArray> lines = written.split('\n');
        // The split gives five pieces: the header, three rows each ending in \r\n, and the empty
        // piece after the last \n.
        QCOMPARE(lines.size(), 5);
        // Fields 4 to 10 are the six signal captions and the first month.
        QCOMPARE(lines[0].split(sep).mid(4, 7),
                 (QList<QByteArray>{"Trend %", "Peak month", "Weak spots", "Intent", "Question",
                                    "Difficulty", "Jan 2025"}));
        // The last caption is the twelfth month, followed by the \r of the CRLF line end.
        QCOMPARE(lines[0].split(sep).last(), QByteArray("Dec 2025\r"));
        // Trend -12, peak Dec 2025, empty weak spots because the top ten is unknown, the guessed
        // intent, question "no", empty difficulty, then the months from 100 to 1200.
        QByteArray expected = "learn guitar,1200,35000,0.03,-12,Dec 2025,,informational "
                              "(guessed),no,,100,200,300,400,500,600,700,800,900,1000,1100,1200\r";
        // Where the field separator is ';', the profitability is written with a decimal comma.
        if (sep == ';')
            expected = "learn guitar;1200;35000;0,03;-12;Dec 2025;;informational "
                       "(guessed);no;;100;200;300;400;500;600;700;800;900;1000;1100;1200\r";
        QCOMPARE(lines[1], expected);
        // Row 3 ("=cmd") has no held signals, so its line ends with kColumns empty fields before
        // \r.
        QVERIFY(lines[3].endsWith(QByteArray(SignalColumns::kColumns, sep) + "\r"));
    }

private:
    // Holds the exported files, and is removed together with the test object.
    QTemporaryDir dir_;
};

QTEST_MAIN(ExportCommandTest)
#include "export_command_test.moc"
