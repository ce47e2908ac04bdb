#include "app/FileDialogFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString userDocumentsFolder() {
    // The documents location is named even when the folder was never made (no xdg-user-dirs):
    // a dialog started in a missing folder would fall back to the current folder instead.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString fileDialogStartFolder(const QString& programFolder) {
    return fileDialogStartFolder(programFolder, [](const QString& folder) {
        const QFileInfo info(folder);
        return info.isDir() && info.isWritable();
    });
}

QString fileDialogStartFolder(const QString& programFolder, const FolderWritableCheck& writable) {
    if (!programFolder.isEmpty() && writable && writable(programFolder))
        return programFolder;
    return userDocumentsFolder();
}
