#pragma once

#include <QByteArray>

// Case folding for byte texts. Only the letters A to Z and a to z change; every other byte,
// those above 127 included, stays as it is, whatever the locale.

constexpr char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

QByteArray LowerCaseAscii(const QByteArray& text);
QByteArray UpperCaseAscii(const QByteArray& text);

// Whether Text begins with Prefix, A-Z compared without case.
bool StartsWithIgnoringAsciiCase(const QByteArray& text, const QByteArray& prefix);
