#pragma once

#include <QByteArray>

// Byte-wise text helpers shared by the page readers and the request builders.

// The bytes of Text in reverse order.
QByteArray ReverseText(const QByteArray& text);

// Text without any comma, full stop or blank; every other byte stays.
QByteArray StripNumberPunctuation(const QByteArray& text);

// Text with every occurrence of Find (A-Z compared without case) replaced by Replacement,
// searching again from the start after each replacement until none is left.
QByteArray ReplaceAllText(const QByteArray& text, const QByteArray& find,
                          const QByteArray& replacement);
