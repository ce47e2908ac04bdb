#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace market {

// A term as the suggestion page shows it: ASCII letters lower-cased (the program lower-cases the
// page anyway, and removes the seed row by exact comparison), every byte that would end the
// link text early for the program's reader (";", "<", ">") and every control byte turned into a
// blank, runs of blanks collapsed, no blank at either end. Other bytes, 8-bit ones included,
// stay as they are.
std::string DisplayTerm(std::string_view raw);

// The key under which a term or phrase is looked up: its display form with every "+" read as a
// blank. The program sends blanks of a search phrase as "+" and a literal "+" unencoded, so the
// two cannot be told apart on the wire; matching both sides this way makes "c++ book" from a
// file meet the phrase "c+++book" that arrives for it.
std::string MatchKey(std::string_view raw);

// The blank-separated words of a match key.
std::vector<std::string> KeyWords(std::string_view key);

// The words of a UTF-8 text: its runs of letters, digits and combining marks, parted by blanks,
// punctuation and symbols ("learn guitar, (fast)" -> learn, guitar, fast). A byte that is no
// valid UTF-8 counts as a letter, since its encoding is unknown.
std::vector<std::string> SeedWords(std::string_view text);

// The code point of UTF-8 Text that starts at Pos or ends just before it; a byte that starts no
// valid sequence is returned as itself above 0x10FFFF (so it reads as a letter).
char32_t CodePointAt(std::string_view text, std::size_t pos);
char32_t CodePointBefore(std::string_view text, std::size_t pos);
bool IsWordCharacter(char32_t codePoint);

// The value of a hex digit in either case, or -1.
int HexValue(char c);

// Percent-decoding of a query value: "%XX" (either letter case) becomes its byte, "+" a blank.
// A "%" not followed by two hex digits stays as it is, so "100%" survives; raw 8-bit bytes pass
// through unchanged.
std::string PercentDecode(std::string_view text);

// Percent-encoding for links written into our own pages: unreserved ASCII stays, the rest is %XX.
std::string PercentEncode(std::string_view text);

// "&", "<", ">", "'" and '"' as entities, for text outside the program's reading window.
std::string HtmlEscape(std::string_view text);

// 1230000 -> "1,230,000".
std::string ThousandsSeparated(long long value);

// A stable 64-bit hash of Text mixed with Salt (FNV-1a, then a finaliser). It must never change
// between releases: it is what makes the same term give the same figures every time.
std::uint64_t StableHash(std::string_view text, std::string_view salt);

// The next value of a splitmix64 sequence.
std::uint64_t NextRandom(std::uint64_t& state);

// A value of the hash mapped onto [0, 1).
double UnitInterval(std::uint64_t value);

} // namespace market
