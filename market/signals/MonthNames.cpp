/*
 * Converts between month numbers 1 to 12 and English month names. The short form is the first
 * three letters of the full name. Reading back accepts either form in any case: "sep" gives 9,
 * while "Sept" gives 0.
 */
#include "signals/MonthNames.h"

#include <QString>

#include <array>

namespace market {

namespace {

constexpr std::array<const char*, 12> kNames = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};

} // namespace

std::string ShortMonthName(int month) {
    if (month < 1 || month > 12)
        return {};
    return std::string(kNames[static_cast<std::size_t>(month - 1)], 3);
}

int MonthFromEnglishName(QStringView name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const QLatin1String full(kNames[i]);
        if (name.compare(full, Qt::CaseInsensitive) == 0 ||
            name.compare(full.left(3), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

} // namespace market
