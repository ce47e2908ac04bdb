/*
 * Builds the case-insensitive keys for the user's lists. UnicodeLower decodes UTF-8 through Qt,
 * lower-cases it and composes it to NFC, and ListKey runs MatchKey on that result.
 */
#include "TermCase.h"

#include "MarketText.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>

namespace market {

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string UnicodeLower(std::string_view utf8) {
    // ASCII text skips decoding. For invalid UTF-8 the text is returned as given, so ListKey then
    // lowers only its ASCII letters through MatchKey.
    if (IsAscii(utf8))
        return std::string(utf8);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text =
        decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError())
        return std::string(utf8);
    return text.toLower().normalized(QString::NormalizationForm_C).toStdString();
}

std::string ListKey(std::string_view text) {
    return IsAscii(text) ? MatchKey(text) : MatchKey(UnicodeLower(text));
}

} // namespace market
