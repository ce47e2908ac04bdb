#include "import/ImportDecoding.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace market {

namespace {

std::string EncodingLabel(QStringConverter::Encoding encoding) {
    switch (encoding) {
    case QStringConverter::Utf16LE:
        return "UTF-16 LE";
    case QStringConverter::Utf16BE:
        return "UTF-16 BE";
    case QStringConverter::Utf32LE:
        return "UTF-32 LE";
    case QStringConverter::Utf32BE:
        return "UTF-32 BE";
    default:
        return "UTF-8 with BOM";
    }
}

} // namespace

DecodedText DecodeImportBytes(std::string_view bytes) {
    const QByteArrayView data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    DecodedText out;
    // encodingForData answers only for a byte-order mark; without one, the validity check below
    // decides between UTF-8 and the fallback.
    if (auto encoding = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*encoding); // skips the mark itself
        out.text = decoder.decode(data);
        out.encoding = EncodingLabel(*encoding);
        return out;
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    out.text = utf8.decode(data);
    if (!utf8.hasError()) {
        out.encoding = "UTF-8";
        return out;
    }
    QStringDecoder windows("windows-1252", QStringConverter::Flag::Stateless);
    if (windows.isValid()) {
        out.text = windows.decode(data);
        out.encoding = "Windows-1252";
    } else { // a Qt built without ICU knows only Latin-1, which differs in 0x80 to 0x9F
        out.text = QString::fromLatin1(data);
        out.encoding = "Latin-1";
    }
    out.guessed = true;
    return out;
}

} // namespace market
