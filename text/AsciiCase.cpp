/*
 * Copies a byte text and maps each byte through LowerAscii or UpperAscii, or compares a prefix
 * byte by byte the same way.
 */
#include "text/AsciiCase.h"

QByteArray LowerCaseAscii(const QByteArray& text) {
    QByteArray out(text);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

QByteArray UpperCaseAscii(const QByteArray& text) {
    QByteArray out(text);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

bool StartsWithIgnoringAsciiCase(const QByteArray& text, const QByteArray& prefix) {
    // Keeps text[i] below in range; an empty prefix matches any text.
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(text[i]) != LowerAscii(prefix[i]))
            return false;
    }
    return true;
}
