#pragma once

// Reading parts of a zip file (a workbook) in tests, through python3's zipfile module, which
// also checks every entry's checksum.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <optional>

// Runs a shell command and returns what it printed, or nullopt when it did not end with status 0.
inline std::optional<QByteArray> CommandOutput(const QByteArray& command) {
    FILE* pipe = ::popen(command.constData(), "r");
    if (!pipe)
        return std::nullopt;
    QByteArray out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, static_cast<qsizetype>(got));
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

inline QByteArray ShellQuoted(const QString& path) {
    QByteArray quoted = QFile::encodeName(path);
    quoted.replace('\'', "'\\''");
    return "'" + quoted + "'";
}

// The names of a zip file's entries, one a line; nullopt when it is no valid zip.
inline std::optional<QByteArray> ZipEntryNames(const QString& zip) {
    return CommandOutput("python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                         "assert z.testzip() is None; print(\"\\n\".join(z.namelist()))' " +
                         ShellQuoted(zip));
}

// One entry of a zip file; nullopt when it is missing or the file is no valid zip.
inline std::optional<QByteArray> ZipEntry(const QString& zip, const QByteArray& entry) {
    return CommandOutput("python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                         "sys.stdout.buffer.write(z.read(sys.argv[2]))' " +
                         ShellQuoted(zip) + " " + ShellQuoted(QString::fromUtf8(entry)));
}
