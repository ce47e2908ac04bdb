// File > Save and File > Open: the two file dialogs, what they hand to the results file, what a
// cancelled dialog or a failed save leaves behind, and what the status bar says of a failure.

#include "app/Forms.h"
#include "app/Unit1.h"
#include "research/ResearchState.h"
#include "results/ResultsTable.h"
#include "support/FileDialogs.h"
#include "support/ModalDialogs.h"
#include "support/ProgramWindows.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

// Turns each list into a ResultRow and hands the whole set to the table in one replaceRows call.
// The first entry is the topic and the rest are values in order, so {"learn guitar", "1200",
// "35000", "0.03"} gives topic "learn guitar" with three values.
void fillTable(const QList<QByteArrayList>& rows) {
    std::vector<ResultRow> table;
    for (const QByteArrayList& row : rows) {
        ResultRow r;
        r.topic = row.value(0);
        for (qsizetype i = 1; i < row.size(); ++i)
            r.values.append(row[i]);
        table.push_back(std::move(r));
    }
    Form1->Table->replaceRows(std::move(table));
}

// Does the reverse of fillTable: each row becomes its topic followed by its values, so comparing
// the result with kRows checks topics, values and row order at once.
QList<QByteArrayList> tableRows() {
    QList<QByteArrayList> rows;
    for (const ResultRow& row : Form1->Table->rows())
        rows.append(QByteArrayList{row.topic} + QByteArrayList(row.values));
    return rows;
}

using modal::choose;
using modal::typeName;

// Runs Command with its file dialog driven by Body; counts the message boxes shown.
bool withFileDialog(const std::function<void()>& command,
                    const std::function<void(QFileDialog*)>& body, int* messageBoxes = nullptr) {
    // Counts the boxes even when the caller passed no pointer, and returns modal::withFileDialog's
    // result unchanged.
    int boxes = 0;
    const bool ran = modal::withFileDialog(command, body, [&](QMessageBox*) { ++boxes; });
    if (messageBoxes)
        *messageBoxes = boxes;
    return ran;
}

// init shows this text before every test, so a status still equal to kBefore shows that a command
// said nothing.
const QByteArray kBefore = "Research Done!";

// The third row has a comma, leading and trailing spaces and quotes, so a save and open round trip
// must keep such values byte for byte.
const QList<QByteArrayList> kRows = {
    {"learn guitar", "1200", "35000", "0.03"},
    {"learn piano", "800", "?", "0"},
    {"1,375 ", " quoted", "\"x\"", "7"},
};

} // namespace

class ResultsFileDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Every test needs Form1 shown. Every test also writes its files into dir_, which is removed
    // along with the test object.
    void initTestCase() {
        QVERIFY(ShowProgramWindows());
        QVERIFY(dir_.isValid());
    }

    void cleanupTestCase() { DestroyForms(); }

    // Save1Click and Open1Click set StopRequested and can change the status, so each test starts
    // with both reset and the table empty.
    void init() {
        Form1->Table->clear();
        StopRequested = false;
        Form1->showStatus(kBefore);
    }

    // A test that fails mid-dialog would otherwise leave its dialog open under the next test.
    void cleanup() { modal::closeAllDialogs(); }

    void dialogsHaveTheirSettings() {
        for (QFileDialog* dialog : {Form1->ResultsSaveDialog, Form1->OpenDialog1}) {
            QCOMPARE(dialog->defaultSuffix(), QStringLiteral("cvd"));
            QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Corvendi files (*.cvd)")});
            // The paths are compared absolute, so a relative form of AppDir still matches.
            QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir(AppDir).absolutePath());
            QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
        }
        QCOMPARE(Form1->ResultsSaveDialog->acceptMode(), QFileDialog::AcceptSave);
        // With this option, picking an existing file asks no question;
        // anExistingFileIsWrittenIntoWithoutAQuestion depends on it.
        QVERIFY(Form1->ResultsSaveDialog->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(Form1->OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
    }

    void saveThenOpenBringsTheRowsBack() {
        fillTable(kRows);
        // A name typed without an extension gets ".cvd".
        QVERIFY(withFileDialog([] { Form1->Save1Click(); },
                               [&](QFileDialog* d) { choose(d, dir_.filePath("saved")); }));
        const QString saved = dir_.filePath("saved.cvd");
        QVERIFY(QFileInfo::exists(saved));
        // A successful save still sets StopRequested.
        QVERIFY(StopRequested);
        // A section named "[item2]" shows that the third row was written: rows are saved as item0,
        // item1 and item2.
        QVERIFY(readAll(saved).contains("[item2]"));

        Form1->Table->clear();
        StopRequested = false;
        QVERIFY(
            withFileDialog([] { Form1->Open1Click(); }, [&](QFileDialog* d) { choose(d, saved); }));
        QVERIFY(StopRequested);
        QCOMPARE(tableRows(), kRows);
    }

    void anExistingFileIsWrittenIntoWithoutAQuestion() {
        const QString name = dir_.filePath("existing.cvd");
        // Three sections and a trailing comment line, against one row to be saved.
        QVERIFY(writeAll(name, "[item0]\ntopic=a\n[item1]\ntopic=b\n[item2]\ntopic=c\n; mine\n"));
        fillTable({{"new", "1", "2", "3"}});
        int boxes = -1;
        QVERIFY(withFileDialog([] { Form1->Save1Click(); },
                               [&](QFileDialog* d) { choose(d, name); }, &boxes));
        QCOMPARE(boxes, 0);
        // Only item0 is rewritten, with the keys demand, supply and profit. item1, item2 and the
        // comment stay, so saving writes into the file rather than replacing it.
        QCOMPARE(readAll(name), QByteArray("[item0]\ntopic=new\ndemand=1\nsupply=2\nprofit=3\n"
                                           "[item1]\ntopic=b\n[item2]\ntopic=c\n; mine\n"));
    }

    void cancellingChangesNothingButStopIsPressed() {
        fillTable(kRows);
        // A snapshot of the folder, so the cancelled save can be shown to create nothing.
        const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
        QVERIFY(withFileDialog([] { Form1->Save1Click(); },
                               [&](QFileDialog* d) {
                                   // A name is typed before the reject, so a cancel that still
                                   // used the typed name would leave a file behind.
                                   typeName(d, dir_.filePath("cancelled.cvd"));
                                   d->reject();
                               }));
        // Cancelling still sets StopRequested, but the table keeps its rows.
        QVERIFY(StopRequested);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
        QCOMPARE(tableRows(), kRows);

        StopRequested = false;
        QVERIFY(withFileDialog([] { Form1->Open1Click(); },
                               [&](QFileDialog* d) {
                                   typeName(d, dir_.filePath("saved.cvd"));
                                   d->reject();
                               }));
        QVERIFY(StopRequested);
        QCOMPARE(tableRows(), kRows);
    }

    void openingAFileThatIsNotThereEmptiesTheTable() {
        fillTable(kRows);
        QVERIFY(withFileDialog([] { Form1->Open1Click(); },
                               [&](QFileDialog* d) { choose(d, dir_.filePath("not-there.cvd")); }));
        // A failed open clears the table. The status names only the file, not its folder, followed
        // by the system's error text.
        QCOMPARE(Form1->Table->count(), 0);
        QCOMPARE(Form1->statusText(),
                 QByteArray("Could not open not-there.cvd: No such file or directory"));
    }

    // A file that reads but holds no rows is not taken for an empty research: the status bar
    // says so, and the table is cleared as before any load.
    void openingAFileWithoutRowsSaysSo_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a results file") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR");
        // By this expectation, an "[item7]" section with no sections before it counts as no rows.
        QTest::newRow("only other sections") << QByteArray("[notes]\ntopic=x\n[item7]\ntopic=y\n");
    }
    void openingAFileWithoutRowsSaysSo() {
        QFETCH(QByteArray, content);
        const QString name = dir_.filePath("no rows.cvd");
        QVERIFY(writeAll(name, content));
        fillTable(kRows);
        QVERIFY(
            withFileDialog([] { Form1->Open1Click(); }, [&](QFileDialog* d) { choose(d, name); }));
        QCOMPARE(Form1->Table->count(), 0);
        QCOMPARE(Form1->statusText(), QByteArray("No results in no rows.cvd"));
    }

    // A save or open that goes through says nothing: it leaves the status as it was, and takes
    // back a failure an earlier one had said, but not what a run has said since.
    void aSuccessTakesBackAnEarlierFailureOnly() {
        // The folder "gone" is never created, so saving or opening x.cvd fails with "No such file
        // or directory".
        const QString missing = dir_.filePath("gone/x.cvd");
        const QString good = dir_.filePath("good.cvd");
        fillTable(kRows);
        const auto save = [](const QString& name) {
            return withFileDialog([] { Form1->Save1Click(); },
                                  [&](QFileDialog* d) { choose(d, name); });
        };
        const auto open = [](const QString& name) {
            return withFileDialog([] { Form1->Open1Click(); },
                                  [&](QFileDialog* d) { choose(d, name); });
        };
        QVERIFY(save(good));
        QCOMPARE(Form1->statusText(), kBefore);
        QVERIFY(open(good));
        QCOMPARE(Form1->statusText(), kBefore);

        QVERIFY(save(missing));
        QCOMPARE(Form1->statusText(),
                 QByteArray("Could not save x.cvd: No such file or directory"));
        // A successful open after the failed save brings back kBefore: the failure message is
        // withdrawn.
        QVERIFY(open(good));
        QCOMPARE(Form1->statusText(), kBefore);

        QVERIFY(open(missing));
        QCOMPARE(Form1->statusText(),
                 QByteArray("Could not open x.cvd: No such file or directory"));
        QCOMPARE(Form1->Table->count(), 0);
        // The status is set again after the failure, as a run would set it. The following
        // successful open must leave it in place.
        Form1->showStatus("Research Done!");
        QVERIFY(open(good));
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
        QCOMPARE(tableRows(), kRows);
    }

    void aSaveIntoAFolderThatVanishedChangesNothing() {
        // A separate folder, so it can be removed mid-dialog without touching dir_.
        QTemporaryDir doomed;
        fillTable(kRows);
        int boxes = -1;
        QVERIFY(withFileDialog([] { Form1->Save1Click(); },
                               [&](QFileDialog* d) {
                                   typeName(d, doomed.filePath("lost.cvd"));
                                   // The folder is removed after the name is typed but before the
                                   // dialog is accepted, so the accepted path points into a folder
                                   // that no longer exists.
                                   QVERIFY(doomed.remove());
                                   static_cast<QDialog*>(d)->accept();
                               },
                               &boxes));
        // The failure shows no message box; it is reported only in the status bar, and the window
        // stays.
        QCOMPARE(boxes, 0);
        QVERIFY(!QFileInfo::exists(doomed.path()));
        QCOMPARE(tableRows(), kRows);
        QVERIFY(Form1->isVisible());
        QCOMPARE(Form1->statusText(),
                 QByteArray("Could not save lost.cvd: No such file or directory"));
    }

    void aSaveThatFailsPartWayLeavesTheOldFile() {
        // A file size limit stops the write part way, also for the superuser.
        const QString name = dir_.filePath("old.cvd");
        // CRLF line ends that the program would not write, so an exact comparison shows the old
        // file was left as it was.
        const QByteArray old = "[item0]\r\ntopic=old\r\n";
        QVERIFY(writeAll(name, old));
        QList<QByteArrayList> many;
        // At roughly 60 bytes per saved row, 5000 rows come to about 300 KB, well past the 32 KiB
        // limit set below.
        for (int i = 0; i < 5000; ++i)
            many.append({"row " + QByteArray::number(i), "100", "200", "0.5"});
        fillTable(many);

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignored,
        // the write fails with EFBIG instead, reported as "File too large".
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        int boxes = -1;
        const bool ran = withFileDialog([] { Form1->Save1Click(); },
                                        [&](QFileDialog* d) {
                                            // The limit is lowered only inside the dialog, after
                                            // writeAll, and restored right after, so only the save
                                            // is capped. rlim_max is kept, so lowering rlim_cur
                                            // needs no privilege.
                                            rlimit small = saved;
                                            small.rlim_cur = 32 * 1024;
                                            setrlimit(RLIMIT_FSIZE, &small);
                                            choose(d, name);
                                        },
                                        &boxes);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(ran);
        QCOMPARE(boxes, 0);
        QCOMPARE(readAll(name), old);
        // The table still holds all 5000 rows: a failed save does not touch the rows.
        QCOMPARE(Form1->Table->count(), 5000);
        QVERIFY(Form1->isVisible());
        QCOMPARE(Form1->statusText(), QByteArray("Could not save old.cvd: File too large"));
    }

private:
    // Created when the test object is built and shared by every test, which is why each test
    // writes under its own file names.
    QTemporaryDir dir_;
};

QTEST_MAIN(ResultsFileDialogTest)
#include "results_file_dialog_test.moc"
