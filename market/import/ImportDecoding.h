#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace market {

// The text of an import file and the encoding it was read in, as the report names it.
struct DecodedText {
    QString text;
    std::string encoding; // "UTF-8", "UTF-8 with BOM", "UTF-16 LE", ..., "Windows-1252"
    bool guessed = false; // true when the bytes were not valid UTF-8 and no mark said otherwise
};

// Keyword tools write UTF-8 (with or without a byte-order mark) or UTF-16 with a mark; a file
// that is none of these is most likely an old spreadsheet's Windows-1252 export, which every
// byte sequence decodes as, so decoding never fails.
DecodedText DecodeImportBytes(std::string_view bytes);

// What a binary file is, by its first bytes, when it is a kind users may take for a keyword list
// ("an Excel 97-2003 workbook (.xls) or other Office file: save it as .xlsx or CSV"); nullopt for
// anything else.
std::optional<std::string> KnownBinaryFormat(std::string_view bytes);

// What a file's decoded text holds of NUL and other control characters (tab and line breaks
// aside), counted per thousand characters. Text a keyword tool writes holds none; beyond a few
// per thousand the file is binary data.
int ControlCharactersPerThousand(QStringView text);
inline constexpr int kBinaryControlsPerThousand = 5;

} // namespace market
