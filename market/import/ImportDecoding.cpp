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

std::optional<std::string> KnownBinaryFormat(std::string_view bytes) {
    const std::pair<std::string_view, const char*> kinds[] = {
        {std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
         "an Excel 97-2003 workbook (.xls) or other old Office file: save it as .xlsx or CSV"},
        {"%PDF-", "a PDF document"},
        {"\x1F\x8B", "a gzip-compressed file: unpack it first"},
    };
    for (const auto& [magic, kind] : kinds)
        if (bytes.substr(0, magic.size()) == magic)
            return std::string(kind);
    return std::nullopt;
}

int ControlCharactersPerThousand(QStringView text) {
    if (text.isEmpty())
        return 0;
    qsizetype controls = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7f)
            ++controls;
    }
    // Rounded up, so one NUL in a short file counts.
    return static_cast<int>((controls * 1000 + text.size() - 1) / text.size());
}

} // namespace market
