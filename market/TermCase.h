#pragma once

#include <string>
#include <string_view>

namespace market {

// Text lower-cased letter by letter, non-ASCII letters too ("ÜBER" -> "über"), and its accents
// composed (Unicode normal form C, so "u" with a combining diaeresis is "ü"), when it is valid
// UTF-8; other bytes come back unchanged, since their encoding is unknown.
std::string UnicodeLower(std::string_view utf8);

// The key under which the user's lists are looked up: MatchKey of the lower-cased text, so a seed
// typed with capitals finds the lower-case terms that the import keeps. The synthetic market keeps
// MatchKey, whose figures must not change.
std::string ListKey(std::string_view text);

} // namespace market
