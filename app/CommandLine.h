#pragma once

#include <QString>
#include <QStringList>

// corvendi [FILE]: the one argument is a results file to open at start, as File > Open would
// open it; a path, or a file: URL as file managers may pass.
struct CommandLine {
    QString fileToOpen; // empty when none was given
    QString error;      // why the command line cannot be used, or empty
};

CommandLine ReadCommandLine(const QStringList& arguments);
