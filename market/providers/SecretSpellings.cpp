/*
 * Finds and masks credentials in text, whatever encoding they went through. MatchEnd walks the
 * text from a position and, at each step, tries every way the next characters could be read
 * against the secret: raw, "%XX", '+' as a space, or a JSON escape. Because of this, a secret
 * spelled in a mix of forms still matches. MaskSecrets calls MatchEnd at each position and
 * replaces the longest match with "***". SecretSpellings and BasicCredentialSecrets build the
 * whole encoded forms and the Basic tokens to hide, and LongestSpelling bounds how far one
 * spelling can stretch.
 */
#include "providers/SecretSpellings.h"

#include "MarketText.h"
#include "providers/ProviderAnswer.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace market {

namespace {

// One way of reading the text at a position: the bytes it stands for and how many text bytes
// it takes.
struct Reading {
    // Length is how many text characters the reading consumes, bytes the decoded bytes (up to
    // four, one UTF-8 code point), and count how many of them are used.
    std::size_t length = 0;
    char bytes[4] = {};
    std::size_t count = 0;
};

// Four hex digits at At, or -1.
long Hex4(std::string_view text, std::size_t at) {
    // Gives -1 when fewer than four characters remain or any of them is not a hex digit; otherwise
    // a value from 0 to 0xffff.
    if (at + 4 > text.size())
        return -1;
    long value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Callers pass at most four bytes, the size of the array.
Reading Bytes(std::size_t length, std::initializer_list<char> bytes) {
    Reading reading;
    reading.length = length;
    for (const char byte : bytes)
        reading.bytes[reading.count++] = byte;
    return reading;
}

// Length is the span of text consumed, not the byte count. For example, 0xe9 becomes 0xc3 0xa9:
// 0xc0|(0xe9>>6) and 0x80|(0xe9&0x3f).
Reading Utf8(std::size_t length, unsigned long codePoint) {
    const auto byte = [](unsigned long bits) { return static_cast<char>(bits & 0xff); };
    if (codePoint < 0x80)
        return Bytes(length, {byte(codePoint)});
    if (codePoint < 0x800)
        return Bytes(length, {byte(0xc0 | (codePoint >> 6)), byte(0x80 | (codePoint & 0x3f))});
    if (codePoint < 0x10000)
        return Bytes(length,
                     {byte(0xe0 | (codePoint >> 12)), byte(0x80 | ((codePoint >> 6) & 0x3f)),
                      byte(0x80 | (codePoint & 0x3f))});
    return Bytes(length, {byte(0xf0 | (codePoint >> 18)), byte(0x80 | ((codePoint >> 12) & 0x3f)),
                          byte(0x80 | ((codePoint >> 6) & 0x3f)), byte(0x80 | (codePoint & 0x3f))});
}

// A JSON escape at At ("\n", "\/", "\u00e9", a surrogate pair); false when there is none.
bool JsonEscape(std::string_view text, std::size_t at, Reading& out) {
    // The second test makes sure a character follows the backslash before it is read.
    if (text[at] != '\\' || at + 1 >= text.size())
        return false;
    static constexpr std::pair<char, char> kShort[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},
                                                       {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                                       {'r', '\r'}, {'t', '\t'}};
    for (const auto& [letter, byte] : kShort) {
        if (text[at + 1] == letter) {
            out = Bytes(2, {byte});
            return true;
        }
    }
    if (text[at + 1] != 'u')
        return false;
    const long unit = Hex4(text, at + 2);
    // A lone low surrogate is no reading. A unit below 0xd800 or from 0xe000 up stands for itself
    // as a six-character escape.
    if (unit < 0 || (unit >= 0xdc00 && unit < 0xe000))
        return false;
    if (unit < 0xd800 || unit >= 0xe000) {
        out = Utf8(6, static_cast<unsigned long>(unit));
        return true;
    }
    if (at + 12 > text.size() || text[at + 6] != '\\' || text[at + 7] != 'u')
        return false;
    const long low = Hex4(text, at + 8);
    // A failed Hex4 gives -1, which fails this test as well.
    if (low < 0xdc00 || low >= 0xe000)
        return false;
    out = Utf8(12, 0x10000 + ((static_cast<unsigned long>(unit) - 0xd800) << 10) +
                       (static_cast<unsigned long>(low) - 0xdc00));
    return true;
}

// Every reading of the text at At: the byte itself, a "%XX" escape, '+' as a space, a JSON
// escape.
std::size_t ReadingsAt(std::string_view text, std::size_t at, Reading (&readings)[4]) {
    // The raw byte is always a reading. A character starts at most one of '%', '+' or '\\', so at
    // most two readings fill the array of four.
    std::size_t count = 0;
    readings[count++] = Bytes(1, {text[at]});
    // The bound makes sure both hex digits exist before they are read.
    if (text[at] == '%' && at + 2 < text.size()) {
        const int high = HexValue(text[at + 1]);
        const int low = HexValue(text[at + 2]);
        if (high >= 0 && low >= 0)
            readings[count++] = Bytes(3, {static_cast<char>(high * 16 + low)});
    }
    if (text[at] == '+')
        readings[count++] = Bytes(1, {' '});
    // JsonEscape writes into the slot only when it succeeds; otherwise the count stays the same.
    if (JsonEscape(text, at, readings[count]))
        ++count;
    return count;
}

// Where a spelling of Secret that starts at Start ends, or npos. Readings may branch (a '%' is
// itself or the start of an escape), so the positions tried are remembered: each pair of text
// and secret position is tried once, which bounds the work whatever the text holds.
std::size_t MatchEnd(std::string_view text, std::size_t start, std::string_view secret) {
    // A reading fits when its bytes are no longer than what remains of the secret and equal the
    // secret at that point.
    const auto fits = [&](const Reading& reading, std::size_t matched) {
        return reading.count <= secret.size() - matched &&
               secret.compare(matched, reading.count, reading.bytes, reading.count) == 0;
    };
    Reading readings[4];
    // Open is a depth-first stack of text position and secret bytes matched so far. Readings are
    // pushed raw first and popped last first, so escapes are followed before the raw byte.
    std::vector<std::pair<std::size_t, std::size_t>> open;
    for (std::size_t i = 0, n = ReadingsAt(text, start, readings); i < n; ++i) {
        if (fits(readings[i], 0))
            open.emplace_back(start + readings[i].length, readings[i].count);
    }
    std::set<std::pair<std::size_t, std::size_t>> tried;
    while (!open.empty()) {
        const auto [at, matched] = open.back();
        open.pop_back();
        // The first path that completes the secret gives the end, meaning the text position just
        // past the last reading it used.
        if (matched == secret.size())
            return at;
        // Each pair of position and matched count is expanded once, so the work stays within text
        // length times secret length. A position at the end of the text has nothing left to read.
        if (at >= text.size() || !tried.insert({at, matched}).second)
            continue;
        for (std::size_t i = 0, n = ReadingsAt(text, at, readings); i < n; ++i) {
            if (fits(readings[i], matched))
                open.emplace_back(at + readings[i].length, matched + readings[i].count);
        }
    }
    return std::string::npos;
}

std::string LowerHex(std::string text) {
    // Lowers the two characters after each '%', so "%2F" becomes "%2f"; the min keeps a '%' near
    // the end within the text.
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        for (std::size_t i = at + 1; i < std::min(text.size(), at + 3); ++i)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    return text;
}

// Every character beyond ASCII or below 0x20 as "\uXXXX", and '/' as "\/".
std::string JsonAsciiEscaped(std::string_view secret, bool upperHex) {
    const QString text = QString::fromUtf8(secret.data(), static_cast<qsizetype>(secret.size()));
    std::string out;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'"' || unit == u'\\' || unit == u'/') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit >= 0x20 && unit < 0x7f) {
            out += static_cast<char>(unit);
        } else {
            char escaped[8];
            // Eight bytes hold the six escape characters and the NUL; a UTF-16 unit never needs
            // more than four hex digits.
            std::snprintf(escaped, sizeof escaped, upperHex ? "\\u%04X" : "\\u%04x",
                          static_cast<unsigned>(unit));
            out += escaped;
        }
    }
    return out;
}

} // namespace

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets,
                        std::size_t keep) {
    std::string out;
    std::size_t at = 0;
    // Keep is checked before each step, so the result may pass Keep by at most the last "***".
    while (at < text.size() && out.size() < keep) {
        std::size_t end = std::string::npos;
        for (const std::string& secret : secrets) {
            // An empty secret would match at every position, so it is skipped.
            if (secret.empty())
                continue;
            const std::size_t found = MatchEnd(text, at, secret);
            // Among all secrets the farthest end wins, so a secret that holds another is hidden
            // whole.
            if (found != std::string::npos && (end == std::string::npos || found > end))
                end = found;
        }
        // With no match, one byte is copied and matching starts again at the next position.
        if (end == std::string::npos) {
            out.push_back(text[at++]);
        } else {
            out += "***";
            at = end;
        }
    }
    return out;
}

std::vector<std::string> BasicCredentialSecrets(std::string_view login, std::string_view password) {
    // When both are empty there is nothing to hide, and this avoids masking the Base64 of a bare
    // ':'.
    if (login.empty() && password.empty())
        return {};
    const QByteArray pair = QByteArray(login.data(), static_cast<qsizetype>(login.size())) + ':' +
                            QByteArray(password.data(), static_cast<qsizetype>(password.size()));
    // The two alphabets differ only in the characters for 62 and 63; dropping '=' lets either
    // token match an echo with or without padding.
    return {pair.toBase64(QByteArray::OmitTrailingEquals).toStdString(),
            pair.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                .toStdString()};
}

std::size_t LongestSpelling(std::string_view secret) {
    return 6 * secret.size();
}

std::vector<std::string> SecretSpellings(std::string_view secret) {
    // The first and last characters of JsonString's result, the surrounding quotes, are cut off,
    // leaving only the escaped body.
    std::string json = JsonString(secret);
    json = json.substr(1, json.size() - 2);
    // Each percent-encoded form is kept both as encoded and with its hex digits lowered.
    const std::vector<std::string> all = {std::string(secret),
                                          EncodeQueryValue(secret, false),
                                          LowerHex(EncodeQueryValue(secret, false)),
                                          EncodeQueryValue(secret, true),
                                          LowerHex(EncodeQueryValue(secret, true)),
                                          json,
                                          JsonAsciiEscaped(secret, true),
                                          JsonAsciiEscaped(secret, false)};
    std::vector<std::string> unique;
    // Identical forms are listed once, and the first of each is kept, so the order above is
    // preserved.
    for (const std::string& spelling : all) {
        if (std::find(unique.begin(), unique.end(), spelling) == unique.end())
            unique.push_back(spelling);
    }
    return unique;
}

} // namespace market
