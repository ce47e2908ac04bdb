/*
 * Reads the arguments after the program's name into at most one file to open. An unknown option or
 * a second file ends reading with an error instead.
 */
#include "app/CommandLine.h"

#include <QUrl>

CommandLine ReadCommandLine(const QStringList& arguments) {
    CommandLine line;
    QStringList files;
    bool optionsEnded = false;
    for (const QString& argument : arguments.mid(1)) {
        // A lone "-" counts as a file name, and so does every argument after "--", even one that
        // starts with a dash.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) &&
                   argument != QLatin1String("-")) {
            line.error = QStringLiteral("unknown option %1").arg(argument);
            return line;
        } else {
            files.append(argument);
        }
    }
    if (files.size() > 1) {
        line.error = QStringLiteral("one results file at most, %1 given").arg(files.size());
        return line;
    }
    if (!files.isEmpty()) {
        const QString& file = files.first();
        // A file: URL becomes its local path; any other text is kept as given.
        const QUrl url(file);
        line.fileToOpen = url.isLocalFile() ? url.toLocalFile() : file;
    }
    return line;
}
