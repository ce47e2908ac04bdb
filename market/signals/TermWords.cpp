/*
 * Splits text into words by handing its ListKey form to SeedWords.
 */
#include "signals/TermWords.h"

#include "MarketText.h"
#include "TermCase.h"

namespace market {

std::vector<std::string> LowerCaseWords(std::string_view text) {
    return SeedWords(ListKey(text));
}

} // namespace market
