/*
 * Checks that SaveResults and LoadResults carry a ResultsTable to and from an INI-style file, with
 * IniDocument reading the written bytes back to inspect sections and keys. Each test fills a
 * table, saves into the fixture's temporary folder and compares what a fresh load returns, row by
 * row. Rows map to sections named item0, item1 and so on. Text already in the file that the rows
 * do not own must survive a save. Failed loads and saves must return the system's reason, and
 * FailedSaveTest adds that the old file stays byte for byte with no temporary file left beside it.
 */
#include "results/IniDocument.h"
#include "results/ResultsFile.h"
#include "results/ResultsTable.h"
#include "support/ResultRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void fill(ResultsTable& table, std::vector<ResultRow> rows) {
    table.replaceRows(std::move(rows));
}

std::vector<ResultRow> rowsOf(const ResultsTable& table) {
    return table.rows();
}

// Compares only topic and values, pair by pair in order. Two lists match when their sizes agree
// and every row matches on both fields.
bool sameRows(const std::vector<ResultRow>& a, const std::vector<ResultRow>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].topic != b[i].topic || a[i].values != b[i].values)
            return false;
    }
    return true;
}

// Returns a marker instead of an empty array when the file cannot be opened, so a comparison
// against expected content fails visibly rather than by chance.
QByteArray readAll(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Truncates so that a shorter case written over a longer one, as the loop over cases does, leaves
// no tail of the earlier file behind.
void writeAll(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class ResultsFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Seeds the table with a stale row first, so a test can tell that LoadResults replaces the
    // table's rows rather than adding to them. A failed load must leave it empty.
    std::vector<ResultRow> load(const QString& name) {
        ResultsTable table;
        fill(table, {makeRow("stale", {"1", "2", "3"})});
        LoadResults(table, name);
        return rowsOf(table);
    }

    // A fresh folder for each test, removed with the fixture, so file names can repeat between
    // tests.
    QTemporaryDir dir;
};

// The values are byte strings, so "?", "0" and "7.50" must come back exactly as written, with no
// number formatting.
const std::vector<ResultRow> kThreeRows = {
    makeRow("learn guitar", {"1200", "35000", "0.03"}),
    makeRow("learn piano", {"800", "?", "0"}),
    makeRow("learn drums", {"90", "12", "7.50"}),
};

TEST_F(ResultsFileTest, ThreeRowsMakeThreeSectionsAndComeBackInOrder) {
    ResultsTable table;
    fill(table, kThreeRows);
    const QString name = path("three.cvd");
    // An empty QString means success; comparing with it prints the reason when a save fails.
    ASSERT_EQ(SaveResults(table, name), QString());

    const IniDocument doc(readAll(name));
    ASSERT_EQ(doc.sectionCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Section names are "item" plus the zero-based row index, giving item0, item1 and item2
        // here.
        const QByteArray section = "item" + QByteArray::number(i);
        EXPECT_EQ(doc.sectionName(i), section);
        EXPECT_EQ(doc.value(section, "topic"), kThreeRows[i].topic);
        EXPECT_EQ(doc.value(section, "demand"), kThreeRows[i].values[0]);
        EXPECT_EQ(doc.value(section, "supply"), kThreeRows[i].values[1]);
        EXPECT_EQ(doc.value(section, "profit"), kThreeRows[i].values[2]);
    }
    // The keys stand in their documented order.
    const QByteArray text = readAll(name);
    // indexOf finds each key's first occurrence, which lies in item0, so this checks the key order
    // within the first section only.
    const qsizetype topic = text.indexOf("topic="), demand = text.indexOf("demand="),
                    supply = text.indexOf("supply="), profit = text.indexOf("profit=");
    EXPECT_TRUE(topic < demand && demand < supply && supply < profit) << text.toStdString();

    EXPECT_TRUE(sameRows(load(name), kThreeRows));
}

TEST_F(ResultsFileTest, SavingKeepsEverythingElseOfTheFile) {
    const QString name = path("foreign.cvd");
    const QByteArray before = "; results of last week\r\n"
                              "[Settings]\r\n"
                              "colour = blue\r\n"
                              "\r\n"
                              "[ITEM0]\r\n"
                              "Topic=old topic\r\n"
                              "note=kept key\r\n"
                              "\r\n"
                              "; written by hand";
    writeAll(name, before);
    ResultsTable table;
    fill(table, {makeRow("new topic", {"5", "6", "7"})});
    ASSERT_EQ(SaveResults(table, name), QString());
    // ITEM0 and Topic are matched regardless of case and updated in place, keeping their spelling.
    // The keys the section lacks go after its last key, ahead of the blank line. The closing
    // comment keeps its missing line ending.
    EXPECT_EQ(readAll(name), QByteArray("; results of last week\r\n"
                                        "[Settings]\r\n"
                                        "colour = blue\r\n"
                                        "\r\n"
                                        "[ITEM0]\r\n"
                                        "Topic=new topic\r\n"
                                        "note=kept key\r\n"
                                        "demand=5\r\n"
                                        "supply=6\r\n"
                                        "profit=7\r\n"
                                        "\r\n"
                                        "; written by hand"));
}

TEST_F(ResultsFileTest, SurplusSectionsStayAndComeBack) {
    const QString name = path("five.cvd");
    ResultsTable table;
    std::vector<ResultRow> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(makeRow("old" + QByteArray::number(i), {"1", "2", "3"}));
    fill(table, five);
    ASSERT_EQ(SaveResults(table, name), QString());

    // Saving two rows over five sections rewrites item0 and item1 only; item2 to item4 keep their
    // old rows, so the load still gives five.
    fill(table, {makeRow("new0", {"a", "b", "c"}), makeRow("new1", {"d", "e", "f"})});
    ASSERT_EQ(SaveResults(table, name), QString());

    std::vector<ResultRow> expected = five;
    expected[0] = makeRow("new0", {"a", "b", "c"});
    expected[1] = makeRow("new1", {"d", "e", "f"});
    EXPECT_EQ(IniDocument(readAll(name)).sectionCount(), 5);
    EXPECT_TRUE(sameRows(load(name), expected));
}

TEST_F(ResultsFileTest, LoadingFollowsTheIndicesUpToTheSectionCount) {
    struct Case {
        const char* what;
        QByteArray file;
        std::vector<ResultRow> rows;
    };
    // N is the number of sections of any name, and only item0 to itemN-1 are looked up. Example:
    // the first case has three sections, so item0, item1 and item2 are asked for; item1 is absent
    // and gives no row, and item3 is never reached. A section with no keys gives no row, but one
    // holding only an unknown key gives a row with an empty topic.
    const std::vector<Case> cases = {
        {"holes: item3 lies beyond N - 1",
         "[item0]\ntopic=a\n[item2]\ntopic=c\n[item3]\ntopic=d\n",
         {makeRow("a", {"", "", ""}), makeRow("c", {"", "", ""})}},
        {"a foreign section counts toward N",
         "[other]\nx=1\n[item0]\ntopic=a\n[item1]\ntopic=b\n",
         {makeRow("a", {"", "", ""}), makeRow("b", {"", "", ""})}},
        {"a keyless section gives no row but counts",
         "[item0]\ntopic=a\n[item1]\n; nothing here\n[item2]\ntopic=c\n",
         {makeRow("a", {"", "", ""}), makeRow("c", {"", "", ""})}},
        {"index order, not file order; names in any case",
         "[Item1]\nTOPIC=b\nSupply=2\n[ITEM0]\nprofit=x\ndemand=1\ntopic=a\n",
         {makeRow("a", {"1", "", "x"}), makeRow("b", {"", "2", ""})}},
        {"a section with another key only gives an empty row",
         "[item0]\ncolour=blue\n",
         {makeRow("", {"", "", ""})}},
        {"no item sections", "[a]\nx=1\n; comment\n", {}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        const QString name = path("case.cvd");
        writeAll(name, c.file);
        EXPECT_TRUE(sameRows(load(name), c.rows)) << c.what;
    }
}

TEST_F(ResultsFileTest, MissingFileEmptiesTheTable) {
    // The stale row that load seeds must go for a missing file, a missing folder and a path that
    // names a folder.
    EXPECT_TRUE(load(path("nowhere.cvd")).empty());
    EXPECT_TRUE(load(path("no/such/folder/x.cvd")).empty());
    EXPECT_TRUE(load(dir.path()).empty()); // a folder is no results file
}

// The window says nothing about a failed load or save; the reason comes back and, once
// corvendi.results is turned on, is logged.
std::vector<QString> g_logged;
// Keeps only messages of the results logging category. While installed it replaces the previous
// handler, so other messages go nowhere.
void RecordMessage(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (QByteArray(context.category) == "corvendi.results")
        g_logged.push_back(message);
}

TEST_F(ResultsFileTest, FailuresGiveTheirReasonAndAreLoggedWhenAskedFor) {
    const QString missing = path("nowhere.cvd");
    ResultsTable table;
    // The reason is the system's, for the window to put after the file's name; the log names
    // the whole path.
    const QString quiet = LoadResults(table, missing);
    // The reason carries no path; the window adds the file's name itself.
    EXPECT_EQ(quiet, QStringLiteral("No such file or directory"));

    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordMessage);
    // The category is off by default and is turned on only through these filter rules.
    QLoggingCategory::setFilterRules(QStringLiteral("corvendi.*=true"));
    const QString loadError = LoadResults(table, missing);
    fill(table, {makeRow("t", {"1", "2", "3"})});
    const QString saveError = SaveResults(table, path("vanished/x.cvd"));
    const QString saved = SaveResults(table, path("fine.cvd"));
    // Empty rules switch the category off again before the handler is restored, so later tests log
    // nothing.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    EXPECT_EQ(loadError, quiet);
    EXPECT_EQ(saveError, QStringLiteral("No such file or directory"));
    EXPECT_EQ(saved, QString());
    // The successful save adds no line. Each failure logs the verb, the full path and the same
    // reason it returned.
    EXPECT_EQ(g_logged,
              (std::vector<QString>{"load " + missing + ": " + loadError,
                                    "save " + path("vanished/x.cvd") + ": " + saveError}));

    g_logged.clear();
    qInstallMessageHandler(RecordMessage);
    LoadResults(table, missing); // off by default
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_logged.empty());
}

TEST_F(ResultsFileTest, SavingAnEmptyTableChangesNothing) {
    ResultsTable table;
    const QString missing = path("missing.cvd");
    // An empty table creates no file where none was and leaves an existing file's bytes untouched.
    EXPECT_EQ(SaveResults(table, missing), QString());
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString existing = path("existing.cvd");
    const QByteArray before = "[item0]\r\ntopic=t\r\n; end";
    writeAll(existing, before);
    EXPECT_EQ(SaveResults(table, existing), QString());
    EXPECT_EQ(readAll(existing), before);
}

TEST_F(ResultsFileTest, RowsStillBeingBuiltAreSavedWithEmptyValuesForWhatTheyLack) {
    ResultsTable table;
    // The rows may have fewer than three values. A missing value is written as an empty key, so
    // every section carries all four keys.
    fill(table, {makeRow("done", {"1", "2", "3"}), makeRow("half", {"9"}), makeRow("bare", {}),
                 makeRow("after", {"4", "5", "6"})});
    const QString name = path("partial.cvd");
    ASSERT_EQ(SaveResults(table, name), QString());
    const IniDocument doc(readAll(name));
    EXPECT_EQ(doc.sectionCount(), 4);
    EXPECT_EQ(doc.value("item1", "demand"), QByteArray("9"));
    EXPECT_EQ(doc.value("item1", "supply"), QByteArray(""));
    EXPECT_EQ(doc.value("item1", "profit"), QByteArray(""));
    EXPECT_EQ(doc.value("item2", "topic"), QByteArray("bare"));
    EXPECT_EQ(doc.value("item2", "demand"), QByteArray(""));
    EXPECT_EQ(doc.value("item3", "profit"), QByteArray("6"));
    EXPECT_TRUE(
        sameRows(load(name), {makeRow("done", {"1", "2", "3"}), makeRow("half", {"9", "", ""}),
                              makeRow("bare", {"", "", ""}), makeRow("after", {"4", "5", "6"})}));
}

// A run filling row 0 while File > Save writes over an older file: the old Supply and
// Profitability must not stay beside the new Topic, and the rest of the file stays as it was.
TEST_F(ResultsFileTest, HalfBuiltRowSavedOverAnExistingFileReadsBackAsTheTableStood) {
    // item0 holds all four old values plus a key of its own. A save must overwrite the old values
    // the new row lacks with empty ones, not leave them beside the new topic. The comment, the
    // settings section and the surplus item1 must stay as they were.
    const QByteArray older = "; kept comment\r\n"
                             "[item0]\r\ntopic=old topic\r\ndemand=10\r\nsupply=500\r\n"
                             "profit=0.20\r\nnote=mine\r\n"
                             "[settings]\r\ncolour=blue\r\n"
                             "[item1]\r\ntopic=surplus\r\ndemand=1\r\nsupply=2\r\nprofit=3\r\n";
    const struct {
        const char* what;
        ResultRow row;
        ResultRow expected;
    } cases[] = {
        {"demand only", makeRow("new topic", {"99"}), makeRow("new topic", {"99", "", ""})},
        {"demand and supply", makeRow("new topic", {"99", "7"}),
         makeRow("new topic", {"99", "7", ""})},
        {"topic only", makeRow("new topic", {}), makeRow("new topic", {"", "", ""})},
    };
    const QString name = path("existing.cvd");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The old file is written again on each pass, so every case starts from the same bytes.
        writeAll(name, older);
        ResultsTable table;
        fill(table, {c.row});
        ASSERT_EQ(SaveResults(table, name), QString());
        EXPECT_TRUE(sameRows(load(name), {c.expected, makeRow("surplus", {"1", "2", "3"})}));
        const QByteArray saved = readAll(name);
        EXPECT_TRUE(saved.startsWith("; kept comment\r\n[item0]\r\ntopic=new topic\r\n"));
        EXPECT_TRUE(saved.endsWith("note=mine\r\n"
                                   "[settings]\r\ncolour=blue\r\n"
                                   "[item1]\r\ntopic=surplus\r\ndemand=1\r\nsupply=2\r\n"
                                   "profit=3\r\n"));
    }
}

// Covers blanks at either end, quotes, brackets, comment markers and '=' inside values, a
// 70000-byte topic, a 3000-byte value and high bytes. Each must read back exactly as written.
TEST_F(ResultsFileTest, AwkwardValuesReadBackAsWritten) {
    const std::vector<ResultRow> rows = {
        makeRow("trailing blank", {"1,375 ", " 12", "  "}),
        makeRow("\"quoted topic\"", {"\"", "a\"b", "\"\""}),
        makeRow("[item9]", {"; not a comment", "x=y", "# nor this"}),
        makeRow(QByteArray(70000, 't'), {QByteArray(3000, '7'), "?", "\xe9\xfc"}),
    };
    ResultsTable table;
    fill(table, rows);
    const QString name = path("awkward.cvd");
    ASSERT_EQ(SaveResults(table, name), QString());
    EXPECT_TRUE(sameRows(load(name), rows));
}

// Each CR or LF becomes one space, so a value cannot open a new line or section. Example:
// "crafted\r\n[item1]..." turns its "\r\n" into two spaces, "3\r" becomes "3 ", and the second row
// is still item1.
TEST_F(ResultsFileTest, LineBreaksInAValueKeepItOneRow) {
    ResultsTable table;
    fill(table, {makeRow("crafted\r\n[item1]\r\ntopic=injected", {"1\n2", "3\r", "4"}),
                 makeRow("second", {"5", "6", "7"})});
    const QString name = path("crafted.cvd");
    ASSERT_EQ(SaveResults(table, name), QString());
    EXPECT_TRUE(
        sameRows(load(name), {makeRow("crafted  [item1]  topic=injected", {"1 2", "3 ", "4"}),
                              makeRow("second", {"5", "6", "7"})}));
}

TEST_F(ResultsFileTest, TwentyThousandRowsAndLongValuesLoadWhole) {
    std::vector<ResultRow> rows;
    for (int i = 0; i < 20000; ++i)
        rows.push_back(makeRow("topic number " + QByteArray::number(i),
                               {QByteArray::number(i * 7), QByteArray::number(i), "1.5"}));
    // One 10000-byte value in the last row checks that a long line near the end of a large file is
    // read whole.
    rows[19999].values[2] = QByteArray(10000, 'p');
    ResultsTable table;
    fill(table, rows);
    const QString name = path("big.cvd");
    ASSERT_EQ(SaveResults(table, name), QString());
    EXPECT_TRUE(sameRows(load(name), rows));
}

// The old file must come out of every failed save byte for byte as it was, with no stray
// temporary file beside it.
class FailedSaveTest : public ResultsFileTest {
protected:
    void SetUp() override {
        target = path("old.cvd");
        writeAll(target, oldContent);
        fill(table, {makeRow("new", {"1", "2", "3"})});
    }
    // QDir::Hidden also lists dot-named files, so a temporary file left behind would show up
    // beside old.cvd.
    void expectOldFileIntact() {
        EXPECT_EQ(readAll(target), oldContent);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("old.cvd")});
    }

    const QByteArray oldContent = "[item0]\r\ntopic=old\r\n";
    QString target;
    ResultsTable table;
};

// The missing folder makes the save fail, and the existing old.cvd next door must stay untouched.
TEST_F(FailedSaveTest, FolderThatDoesNotExist) {
    EXPECT_NE(SaveResults(table, path("vanished/old.cvd")), QString());
    expectOldFileIntact();
}

TEST_F(FailedSaveTest, TargetThatIsAFolder) {
    // A folder standing at the target path must survive the failed save, and nothing may be
    // written inside it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.cvd"));
    EXPECT_NE(SaveResults(table, path("folder.cvd")), QString());
    EXPECT_TRUE(QFileInfo(path("folder.cvd")).isDir());
    EXPECT_TRUE(QDir(path("folder.cvd")).isEmpty());
}

TEST_F(FailedSaveTest, ReadOnlyFileAndFolder) {
    // The superuser ignores permission bits, so the denial this test needs cannot be produced.
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop the superuser";
    // The file can be read but not written while the folder stays writable, and the save must
    // still fail without replacing the file.
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner));
    EXPECT_NE(SaveResults(table, target), QString());
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    expectOldFileIntact();

    const QFileDevice::Permissions folder = QFileInfo(dir.path()).permissions();
    // With read and search rights only, no file can be created in the folder, so both replacing
    // old.cvd and creating new.cvd fail.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const QString saved = SaveResults(table, target);
    const QString fresh = SaveResults(table, dir.filePath("new.cvd"));
    // The folder's rights come back before any check, so the listing and the removal of the
    // temporary folder still work whatever the checks find.
    QFile::setPermissions(dir.path(), folder);
    EXPECT_NE(saved, QString());
    EXPECT_EQ(fresh, QStringLiteral("Permission denied")); // the reason the window shows
    expectOldFileIntact();
}

TEST_F(FailedSaveTest, AFileThatCannotBeReadGivesTheSystemsReason) {
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop the superuser";
    // A write-only file cannot be opened for reading. The load must return the system's reason and
    // empty the table, dropping the "kept" row.
    ASSERT_TRUE(QFile::setPermissions(target, QFile::WriteOwner));
    fill(table, {makeRow("kept", {"1", "2", "3"})});
    const QString error = LoadResults(table, target);
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(error, QStringLiteral("Permission denied"));
    EXPECT_EQ(table.count(), 0);
}

TEST_F(FailedSaveTest, WriteThatFailsPartWay) {
    // A file size limit stops the write part way, for the superuser too.
    std::vector<ResultRow> many;
    // Each section takes roughly 60 bytes, so 5000 rows come to about 300 KB, far past the 32 KiB
    // limit set below.
    for (int i = 0; i < 5000; ++i)
        many.push_back(makeRow("row " + QByteArray::number(i), {"100", "200", "0.5"}));
    fill(table, many);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring it
    // makes the write fail with EFBIG instead, which the save reports as "File too large".
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 32 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = SaveResults(table, target);
    // The limit and the signal handler are restored right after the save, before any check can
    // stop the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(error, QStringLiteral("File too large")); // the system's word, not "Unknown error"
    expectOldFileIntact();
}

TEST_F(FailedSaveTest, UnreadableOldFileIsNotReplaced) {
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop the superuser";
    // The save cannot read the old file it would merge into, so it must fail and leave the file as
    // it was.
    ASSERT_TRUE(QFile::setPermissions(target, QFile::WriteOwner));
    const QString error = SaveResults(table, target);
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_NE(error, QString());
    expectOldFileIntact();
}

} // namespace
