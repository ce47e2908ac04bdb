#pragma once

#include <QByteArray>
#include <QString>

// The program keeps its texts as 8-bit bytes; the screen shows them in the locale's encoding
// and typed text goes back the same way.
inline QString ToDisplayText(const QByteArray& bytes) {
    return QString::fromLocal8Bit(bytes);
}
inline QByteArray FromDisplayText(const QString& text) {
    return text.toLocal8Bit();
}
