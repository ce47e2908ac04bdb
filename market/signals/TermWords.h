#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace market {

// The source of a signal read from the term itself rather than from a provider.
inline constexpr const char* kTermWordsSource = "term words";

// The words of a term or title lower-cased, letters of any script too, so that the rules
// compare whole words without regard to case ("Best Guitar!" -> best, guitar).
std::vector<std::string> LowerCaseWords(std::string_view text);

} // namespace market
