#pragma once

#include <QString>

#include <functional>

// Whether the user may create files in a folder.
using FolderWritableCheck = std::function<bool(const QString& folder)>;

// The folder every results-file dialog starts in. A program unpacked into a folder of its own
// keeps its files beside it, so the dialogs open in ProgramFolder (AppDir). An installed program
// lives in a folder the user cannot write to (/usr/bin), where every save would fail; there the
// dialogs open in the user's documents folder, or the home folder when there is none.
QString fileDialogStartFolder(const QString& programFolder);

// The same with the writability check given, so both roads can be tried by any user: root may
// write to almost every folder.
QString fileDialogStartFolder(const QString& programFolder, const FolderWritableCheck& writable);

// Where the dialogs go when the program's folder is not writable: the user's documents folder
// when it exists, otherwise the home folder.
QString userDocumentsFolder();
