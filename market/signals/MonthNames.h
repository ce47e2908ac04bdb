#pragma once

#include <QStringView>

#include <string>

namespace market {

// "Jan" to "Dec"; empty for a month outside 1 to 12.
std::string ShortMonthName(int month);

// The month an English name gives, whole or in its three-letter short form, in any letter case
// ("NOVEMBER", "Nov", "nov"); 0 for anything else.
int MonthFromEnglishName(QStringView name);

} // namespace market
