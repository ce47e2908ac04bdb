/*
 * Text helpers for the market's terms and pages. CollapseBlanks underlies both DisplayTerm and
 * MatchKey, and KeyWords splits their output on blanks. SeedWords instead splits raw UTF-8 by
 * character class, decoding with SequenceLength and asking Qt about non-ASCII characters. The
 * percent and HTML routines work byte by byte. StableHash feeds NextRandom, so a term and salt
 * always yield the same 64-bit value.
 */
#include "MarketText.h"

#include <QChar>

namespace market {

namespace {

// Control bytes, DEL and the space count as blanks; bytes 0x80 and above do not, so UTF-8 letters
// pass through CollapseBlanks untouched.
bool IsBlankLike(unsigned char c) {
    return c < 0x20 || c == 0x7f || c == ' ';
}

// A separator only sets pendingBlank, and one blank is written before the next kept byte, so runs
// collapse and no blank trails. pendingBlank stays false while out is empty, so no blank leads.
// Example: "  Learn;;Guitar " gives "learn guitar".
std::string CollapseBlanks(std::string_view text, bool plusIsBlank) {
    std::string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (IsBlankLike(c) || c == ';' || c == '<' || c == '>' || (plusIsBlank && c == '+')) {
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank)
            out.push_back(' ');
        pendingBlank = false;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        out.push_back(static_cast<char>(c));
    }
    return out;
}

} // namespace

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string DisplayTerm(std::string_view raw) {
    return CollapseBlanks(raw, false);
}

std::string MatchKey(std::string_view raw) {
    return CollapseBlanks(raw, true);
}

// Adjacent blanks would give an empty slice, which is skipped, so the result holds no empty words.
std::vector<std::string> KeyWords(std::string_view key) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < key.size()) {
        std::size_t end = key.find(' ', pos);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > pos)
            words.emplace_back(key.substr(pos, end - pos));
        pos = end + 1;
    }
    return words;
}

namespace {

constexpr char32_t kInvalidByte = 0x110000; // plus the byte: beyond every code point

// The length of the valid UTF-8 sequence at Pos, or 0.
std::size_t SequenceLength(std::string_view text, std::size_t pos, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Lead 0xF4 can decode above U+10FFFF; such a sequence is rejected here.
    return codePoint <= 0x10FFFF ? length : 0;
}

} // namespace

char32_t CodePointAt(std::string_view text, std::size_t pos) {
    char32_t codePoint = 0;
    if (SequenceLength(text, pos, codePoint) == 0)
        return kInvalidByte + static_cast<unsigned char>(text[pos]);
    return codePoint;
}

char32_t CodePointBefore(std::string_view text, std::size_t pos) {
    // Walks back over at most three continuation bytes to a lead, and accepts it only if its
    // sequence ends exactly at pos. Otherwise the last byte alone is returned as invalid.
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    char32_t codePoint = 0;
    if (SequenceLength(text, start, codePoint) != pos - start)
        return kInvalidByte + static_cast<unsigned char>(text[pos - 1]);
    return codePoint;
}

bool IsWordCharacter(char32_t codePoint) {
    if (codePoint < 0x80)
        return (codePoint >= 'a' && codePoint <= 'z') || (codePoint >= 'A' && codePoint <= 'Z') ||
               (codePoint >= '0' && codePoint <= '9');
    // Invalid bytes lie above 0x10FFFF and count as letters, so undecodable text is never split
    // into words. Valid non-ASCII goes to Qt's letter, number and mark tests.
    if (codePoint >= kInvalidByte)
        return true;
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

std::vector<std::string> SeedWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t codePoint = 0;
        std::size_t length = SequenceLength(text, pos, codePoint);
        // An invalid byte is consumed one at a time and joins the current word.
        if (length == 0) {
            length = 1;
            codePoint = kInvalidByte;
        }
        if (IsWordCharacter(codePoint)) {
            word.append(text.substr(pos, length));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
        pos += length;
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A bare "+" becomes a blank, but "%2B" decodes to a literal "+", since the plus test only
        // sees undecoded bytes.
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Each byte of a multi-byte UTF-8 letter becomes its own %XX, and a blank becomes "%20", never
// "+".
std::string PercentEncode(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string ThousandsSeparated(long long value) {
    bool negative = value < 0;
    // Negation happens in unsigned arithmetic, so the most negative long long converts without
    // overflow.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of digits to its right is a multiple of
        // three. For "1230000" (7 digits), that is before indexes 1 and 4.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

std::uint64_t StableHash(std::string_view text, std::string_view salt) {
    std::uint64_t h = 1469598103934665603ULL;
    auto feed = [&h](std::string_view bytes) {
        for (char c : bytes) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ULL;
        }
    };
    // The salt is hashed first, then a 0xff byte as a boundary, so salt "ab" with text "c" and
    // salt "a" with text "bc" differ. The FNV-1a value then seeds one NextRandom step as the
    // finaliser.
    feed(salt);
    h ^= 0xff;
    h *= 1099511628211ULL;
    feed(text);
    std::uint64_t state = h;
    return NextRandom(state);
}

std::uint64_t NextRandom(std::uint64_t& state) {
    // Each call advances the state by a fixed odd step and mixes the result, so a given seed
    // always yields the same sequence.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double UnitInterval(std::uint64_t value) {
    // Keeps the top 53 bits and scales them by 2^-53, so every result is exactly representable and
    // below 1.
    return static_cast<double>(value >> 11) * (1.0 / 9007199254740992.0);
}

} // namespace market
