#include "RequestShape.h"

#include <algorithm>

namespace market {

bool TermFitsInRequest(std::string_view term) {
    // The request line's method and version and the three header fields the program sends.
    constexpr std::size_t kRestOfHead = 1024;
    const std::size_t blanks = static_cast<std::size_t>(std::count(term.begin(), term.end(), ' '));
    const std::size_t target = kSuggestionPath.size() + std::string_view("?term=").size() +
                               term.size() + 2 * blanks +
                               std::string_view("&mkt=us&lang=en_US").size();
    return target + kRestOfHead <= kMaxTargetBytes;
}

} // namespace market
