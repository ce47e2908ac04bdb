// Start-up as a desktop uses it: a results file named on the command line opens at start, a
// later start brings the running window to the front and hands it its own file, and Qt's file
// dialogs leave no settings file behind. This process is the running instance (started as
// main() starts the program); the later starts are the real program.

#include "app/Forms.h"
#include "app/InstanceRequests.h"
#include "app/StartUp.h"
#include "app/Unit1.h"
#include "results/ResultsFile.h"
#include "results/ResultsTable.h"
#include "support/FileDialogs.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

const QString kProgram = QStringLiteral(CORVENDI_BIN_DIR "/corvendi");
// The desktop of this test alone: the guard's own test uses others.
const char* const kDisplay = ":79";

QTemporaryDir* RuntimeDir = nullptr;
QTemporaryDir* ConfigDir = nullptr;

ResultRow Row(const QByteArray& topic, const QByteArray& demand) {
    ResultRow row;
    row.topic = topic;
    row.values = {demand, "12", "1.50"};
    return row;
}

bool WriteResults(const QString& name, std::vector<ResultRow> rows) {
    ResultsTable table;
    table.replaceRows(std::move(rows));
    return SaveResults(table, name).isEmpty();
}

QStringList Topics() {
    QStringList topics;
    for (const ResultRow& row : Form1->Table->rows())
        topics << QString::fromUtf8(row.topic);
    return topics;
}

// Every file under a folder, by its path inside it.
QStringList FilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size() + 1);
    return files;
}

class LaterStartsTest : public QObject {
    Q_OBJECT

private:
    InstanceRequestServer laterStarts_;
    QTemporaryDir files_;

    // Starts the real program on this test's desktop, in Folder, and waits for it to end.
    std::unique_ptr<QProcess> startLater(const QStringList& arguments, const QString& folder) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", RuntimeDir->path());
        env.insert("XDG_CONFIG_HOME", ConfigDir->path());
        env.insert("DISPLAY", kDisplay);
        env.remove("WAYLAND_DISPLAY");
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(folder);
        process->start(kProgram, arguments);
        if (!process->waitForFinished(10'000))
            process->kill();
        return process;
    }

private slots:
    void initTestCase() {
        QVERIFY(files_.isValid());
        QVERIFY(QDir().mkpath(files_.filePath("later")));
    }

    // Without the program's start-up, a file dialog writes Qt's settings file: what the last
    // test shows to be gone is really there to go.
    void aPlainFileDialogWritesQtsSettingsFile() {
        { QFileDialog dialog(nullptr, QString(), files_.path()); }
        QVERIFY2(FilesUnder(ConfigDir->path()).contains(QStringLiteral("QtProject.conf")),
                 qPrintable(FilesUnder(ConfigDir->path()).join(", ")));
        QVERIFY(QFile::remove(ConfigDir->filePath("QtProject.conf")));
    }

    void aFileOnTheCommandLineOpensAtStart() {
        QVERIFY(WriteResults(files_.filePath("first.cvd"),
                             {Row("learn guitar", "1200"), Row("learn piano", "800")}));
        QVERIFY(QDir::setCurrent(files_.path())); // a name relative to the starting folder
        const std::optional<int> ended =
            StartProgram({kProgram, QStringLiteral("first.cvd")}, laterStarts_);
        QVERIFY2(!ended, "start-up ended although no other instance runs");
        QVERIFY(Form1);
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QCOMPARE(Topics(), (QStringList{"learn guitar", "learn piano"}));
        QCOMPARE(Form1->Table->rowAt(0).values.at(0), QByteArray("1200"));
    }

    void aLaterStartBringsTheWindowToTheFront() {
        QWidget other;
        other.setWindowTitle(QStringLiteral("another program"));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        Form1->showMinimized();
        QTRY_VERIFY(Form1->isMinimized());
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        const auto later = startLater({}, files_.path());
        QCOMPARE(later->state(), QProcess::NotRunning);
        QCOMPARE(later->exitStatus(), QProcess::NormalExit);
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(later->readAllStandardOutput(), QByteArray());

        QTRY_VERIFY(!Form1->isMinimized());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form1));
        QCOMPARE(Topics(), (QStringList{"learn guitar", "learn piano"})); // nothing else changed
    }

    void aLaterStartHandsOverItsFile_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("topic");
        QTest::newRow("relative path") << "second.cvd"
                                       << "second";
        QTest::newRow("file URL") << "url"
                                  << "by url";
    }

    void aLaterStartHandsOverItsFile() {
        QFETCH(QString, argument);
        QFETCH(QString, topic);
        const QString folder = files_.filePath("later");
        const QString name = QDir(folder).filePath(topic + QStringLiteral(" file.cvd"));
        QVERIFY(WriteResults(name, {Row(topic.toUtf8(), "5"), Row("x", "6"), Row("y", "7")}));
        if (argument == QLatin1String("url"))
            argument = QUrl::fromLocalFile(name).toString();
        else
            argument = QFileInfo(name).fileName();

        const auto later = startLater({argument}, folder);
        QCOMPARE(later->exitCode(), 0);
        QTRY_COMPARE(Topics(), (QStringList{topic, "x", "y"}));
        QVERIFY(Form1->isVisible());
    }

    void aBadCommandLineEndsWithItsUsage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--bogus"};
        QTest::newRow("two files") << QStringList{"a.cvd", "b.cvd"};
    }

    void aBadCommandLineEndsWithItsUsage() {
        QFETCH(QStringList, arguments);
        const QStringList before = Topics();
        const auto later = startLater(arguments, files_.path());
        QCOMPARE(later->exitCode(), 2);
        QVERIFY(later->readAllStandardError().contains("Usage: corvendi"));
        QTest::qWait(200);
        QCOMPARE(Topics(), before);
    }

    // Last: the forms go, and with them their file dialogs, which is when Qt would write.
    void fileDialogsLeaveNoSettingsFile() {
        for (const auto command : {&TForm1::Open1Click, &TForm1::Save1Click, &TForm1::Export1Click})
            QVERIFY(modal::withFileDialog([command] { (Form1->*command)(); },
                                          [](QFileDialog* dialog) { dialog->reject(); }));
        { QFileDialog dialog(nullptr, QString(), files_.path()); }
        DestroyForms();
        const QStringList left =
            QDir(ConfigDir->path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }
};

} // namespace

int main(int argc, char* argv[]) {
    // Static: the instance lock, held to the end, is released after main() returns.
    static QTemporaryDir runtime;
    static QTemporaryDir config;
    RuntimeDir = &runtime;
    ConfigDir = &config;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("DISPLAY", kDisplay);
    qunsetenv("WAYLAND_DISPLAY");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvendi"));
    QApplication::setQuitOnLastWindowClosed(false);
    LaterStartsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "later_starts_test.moc"
