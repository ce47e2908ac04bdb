// Where the results-file dialogs start: the program's folder when the user may write there (a
// program unpacked into a folder of its own), otherwise the documents folder (an installed one).

#include "app/FileDialogFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Points HOME and the XDG configuration at a scratch folder for the life of the object, so the
// documents folder is one the test controls, and puts both back afterwards.
class ScratchHome {
public:
    ScratchHome() : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", home_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path() + QStringLiteral("/.config")));
    }
    ~ScratchHome() {
        qputenv("HOME", oldHome_);
        if (oldConfig_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig_);
    }
    QString path() const { return home_.path(); }
    QString documents() const { return home_.path() + QStringLiteral("/Documents"); }
    bool makeDocuments() const { return QDir().mkpath(documents()); }

private:
    QTemporaryDir home_;
    QByteArray oldHome_;
    QByteArray oldConfig_;
};

QString clean(const QString& folder) {
    return QDir::cleanPath(folder);
}

} // namespace

class FileDialogFolderTest : public QObject {
    Q_OBJECT

private slots:
    void writableProgramFolderIsKept() {
        ScratchHome home;
        QVERIFY(home.makeDocuments());
        QTemporaryDir program;
        const QString appDir = program.path() + QLatin1Char('/');
        // Returned as given, trailing separator and all: the dialogs get AppDir itself.
        QCOMPARE(fileDialogStartFolder(appDir), appDir);
    }

    // Folders the user cannot write to, checked for real. The tests may run as root, who may
    // write almost anywhere, so the list holds folders that refuse root as well.
    void unwritableProgramFolderGivesDocuments_data() {
        QTest::addColumn<QString>("programFolder");
        QTest::newRow("a process folder under /proc") << QStringLiteral("/proc/1/");
        QTest::newRow("kernel settings under /proc") << QStringLiteral("/proc/sys/");
        QTest::newRow("a folder that is gone") << QStringLiteral("/nonexistent/corvendi/bin/");
        QTest::newRow("empty") << QString();
    }

    void unwritableProgramFolderGivesDocuments() {
        QFETCH(QString, programFolder);
        ScratchHome home;
        QVERIFY(home.makeDocuments());
        QCOMPARE(clean(fileDialogStartFolder(programFolder)), clean(home.documents()));
    }

    void decisionFollowsTheCheck() {
        ScratchHome home;
        QVERIFY(home.makeDocuments());
        const QString appDir = QStringLiteral("/opt/corvendi/bin/");
        QString asked;
        const QString kept = fileDialogStartFolder(appDir, [&](const QString& folder) {
            asked = folder;
            return true;
        });
        QCOMPARE(asked, appDir);
        QCOMPARE(kept, appDir);
        QCOMPARE(clean(fileDialogStartFolder(appDir, [](const QString&) { return false; })),
                 clean(home.documents()));
    }

    void readOnlyFolderGivesDocuments() {
        if (geteuid() == 0)
            QSKIP("root may write to a folder whatever its mode; the /proc rows check this road");
        ScratchHome home;
        QVERIFY(home.makeDocuments());
        QTemporaryDir program;
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(program.path(), readOnly));
        const QString result = fileDialogStartFolder(program.path() + QLatin1Char('/'));
        QFile::setPermissions(program.path(), readOnly | QFile::WriteOwner);
        QCOMPARE(clean(result), clean(home.documents()));
    }

    void noDocumentsFolderGivesHome() {
        ScratchHome home; // its Documents folder is never made
        QCOMPARE(clean(fileDialogStartFolder(QStringLiteral("/proc/1/"))), clean(home.path()));
        QCOMPARE(clean(userDocumentsFolder()), clean(home.path()));
    }

    void documentsFolderNamedByTheUserIsUsed() {
        ScratchHome home;
        const QString papers = home.path() + QStringLiteral("/Papers");
        QVERIFY(QDir().mkpath(papers));
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/.config")));
        QFile dirs(home.path() + QStringLiteral("/.config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
        dirs.close();
        QCOMPARE(clean(fileDialogStartFolder(QStringLiteral("/proc/1/"))), clean(papers));
    }
};

QTEST_GUILESS_MAIN(FileDialogFolderTest)
#include "file_dialog_folder_test.moc"
