#pragma once

// Reading and writing whole files in tests, without stopping the test on the first failure.

#include <QByteArray>
#include <QFile>
#include <QString>

// The file's bytes, or "<unreadable>" so that a comparison shows what went wrong.
inline QByteArray readAll(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool writeAll(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}
