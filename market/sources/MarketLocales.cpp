/*
 * Maps a request's market and language, or their configured overrides, to provider codes by
 * looking each up in a fixed table. A value missing from its table leaves those locale fields at
 * their MarketLocale defaults.
 */
#include "sources/MarketLocales.h"

#include <QString>

namespace market {

namespace {

struct CountryCode {
    const char* country;
    int location; // DataForSEO's and Google's geo target
};

// The markets a small publisher is most likely to research first.
constexpr CountryCode kCountries[] = {
    {"us", 2840}, {"gb", 2826}, {"ca", 2124}, {"au", 2036}, {"ie", 2372}, {"nz", 2554},
    {"de", 2276}, {"at", 2040}, {"ch", 2756}, {"fr", 2250}, {"be", 2056}, {"es", 2724},
    {"mx", 2484}, {"it", 2380}, {"nl", 2528}, {"se", 2752}, {"no", 2578}, {"dk", 2208},
    {"fi", 2246}, {"pl", 2616}, {"pt", 2620}, {"br", 2076}, {"in", 2356}, {"jp", 2392}};

struct LanguageCode {
    const char* language;
    int constant; // Google Ads' language constant
};

constexpr LanguageCode kLanguages[] = {{"en", 1000}, {"de", 1001}, {"fr", 1002}, {"es", 1003},
                                       {"it", 1004}, {"ja", 1005}, {"da", 1009}, {"nl", 1010},
                                       {"fi", 1011}, {"no", 1013}, {"pt", 1014}, {"sv", 1015},
                                       {"pl", 1030}};

// Lower-cases through QString, so non-ASCII letters fold as well.
std::string Lower(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toLower()
        .toStdString();
}

} // namespace

MarketLocale LocaleFor(std::string_view mkt, std::string_view lang, const MarketConfig& config) {
    MarketLocale locale;
    // "en_US" names the language first; "us" alone names the country.
    std::string country = Lower(mkt);
    // Only the part before the first "_" or "-" counts, so "en_US" and "EN-us" both give "en".
    // With neither separator, the whole text is used.
    std::string language = Lower(lang.substr(0, lang.find_first_of("_-")));
    // Configured values replace the request's as written, without lower-casing, so they must match
    // the tables' lower-case codes to take effect.
    if (config.country)
        country = *config.country;
    if (config.language)
        language = *config.language;
    // The table repeats no code, so at most one entry matches.
    for (const CountryCode& c : kCountries)
        if (country == c.country) {
            locale.country = country;
            locale.locationCode = c.location;
        }
    for (const LanguageCode& l : kLanguages)
        if (language == l.language) {
            locale.language = language;
            locale.languageConstant = l.constant;
        }
    return locale;
}

} // namespace market
