#pragma once

#include <string_view>

namespace market {

// A term that asks: its first word is how, what, why, when, where, who, which, can, does, is,
// are or should, in any letter case ("How to tune a guitar", "is vinyl worth it").
bool IsQuestionTerm(std::string_view term);

} // namespace market
