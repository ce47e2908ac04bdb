#pragma once

#include "signals/MonthlySearches.h"

#include <string_view>

namespace market {

// The demo market's monthly searches for Term: the 12 months that end with Newest, averaging
// the term's synthetic monthly searches. Like the other synthetic figures they depend only on
// the term (and on which months are asked for): some terms peak in one month of the year, some
// grow and some fade. Whoever shows them says they are synthetic. No months for a Newest that
// is no month of the year.
MonthlySearches SyntheticMonthlySearches(std::string_view term, YearMonth newest);

} // namespace market
