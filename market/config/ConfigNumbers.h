#pragma once

#include <string>
#include <string_view>

namespace market {

// Numbers in market.conf are read strictly, since a misread cap is a promise about money
// broken: an amount is digits with an optional decimal point ("2", "0.015"), a whole number
// digits alone. Thousands separators, units, signs, "nan", "inf" and anything else are refused
// with a hint at what to write ("write 1000, without separators"), and so is a number outside
// [Low, High]. Why then says what the key wants, the text as written and the hint; the caller
// puts the key in front.
bool ReadAmount(std::string_view text, double low, double high, double& out, std::string& why);
bool ReadWholeNumber(std::string_view text, int low, int high, int& out, std::string& why);

} // namespace market
