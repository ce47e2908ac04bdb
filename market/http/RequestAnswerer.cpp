/*
 * Answers every request at once from the in-memory market, so Ready is called before answer
 * returns.
 */
#include "http/RequestAnswerer.h"

namespace market {

void MarketAnswerer::answer(std::string_view method, std::string_view target, std::string,
                            Ready ready) {
    ready(AnswerRequest(market_, method, target, CurrentMonthLabel()));
}

} // namespace market
