#pragma once

#include "signals/Known.h"

#include <QJsonObject>

#include <optional>
#include <string>
#include <string_view>

namespace market {

// What the searcher wants: to learn, to compare before buying, to buy, or to reach one site.
enum class SearchIntent { Informational, Commercial, Transactional, Navigational };

struct IntentReading {
    SearchIntent intent = SearchIntent::Informational;
    bool guessed = false; // from the term's words, not from the provider

    bool operator==(const IntentReading&) const = default;
};

// "informational", "commercial", "transactional", "navigational": the names DataForSEO uses.
std::string IntentName(SearchIntent intent);
std::optional<SearchIntent> IntentFromName(std::string_view name);

// A DataForSEO Labs item's search_intent_info.main_intent; nullopt when absent, null or a name
// not known here.
std::optional<SearchIntent> ReadLabsIntent(const QJsonObject& item);

// The intent the term's words suggest, by a table of rule words and phrases (case does not
// matter, whole words only), marked guessed. Where words of several intents meet, buying beats
// comparing, comparing beats a site's name and that beats learning ("best guitar to buy" is
// transactional). Unknown when no word of the table is in the term.
Known<IntentReading> GuessIntent(std::string_view term);

} // namespace market
