/*
 * Maps search intents to and from their lowercase names, reads a DataForSEO Labs item's main
 * intent through those names, and guesses an intent from a term's own words. The guess lowercases
 * the term into words and walks kRules in order. It returns the first rule whose words appear
 * consecutively in the term, marked guessed and sourced to the term's words. If no rule matches,
 * the result is unknown with a reason.
 */
#include "signals/Intent.h"

#include "MarketText.h"
#include "signals/TermWords.h"

#include <algorithm>
#include <array>
#include <vector>

namespace market {

namespace {

struct IntentRule {
    SearchIntent intent;
    const char* words; // one word or a phrase of blank-separated words
};

// In the order they win: the first rule whose words the term holds decides.
constexpr std::array kRules = {
    IntentRule{SearchIntent::Transactional, "buy"},
    IntentRule{SearchIntent::Transactional, "price"},
    IntentRule{SearchIntent::Transactional, "prices"},
    IntentRule{SearchIntent::Transactional, "cheap"},
    IntentRule{SearchIntent::Transactional, "cheapest"},
    IntentRule{SearchIntent::Transactional, "coupon"},
    IntentRule{SearchIntent::Transactional, "coupons"},
    IntentRule{SearchIntent::Transactional, "discount"},
    IntentRule{SearchIntent::Transactional, "deals"},
    IntentRule{SearchIntent::Transactional, "purchase"},
    IntentRule{SearchIntent::Transactional, "for sale"},
    IntentRule{SearchIntent::Transactional, "near me"},
    IntentRule{SearchIntent::Transactional, "free shipping"},
    IntentRule{SearchIntent::Commercial, "best"},
    IntentRule{SearchIntent::Commercial, "review"},
    IntentRule{SearchIntent::Commercial, "reviews"},
    IntentRule{SearchIntent::Commercial, "vs"},
    IntentRule{SearchIntent::Commercial, "versus"},
    IntentRule{SearchIntent::Commercial, "top"},
    IntentRule{SearchIntent::Commercial, "compare"},
    IntentRule{SearchIntent::Commercial, "comparison"},
    IntentRule{SearchIntent::Commercial, "alternative"},
    IntentRule{SearchIntent::Commercial, "alternatives"},
    IntentRule{SearchIntent::Commercial, "affordable"},
    IntentRule{SearchIntent::Navigational, "login"},
    IntentRule{SearchIntent::Navigational, "log in"},
    IntentRule{SearchIntent::Navigational, "sign in"},
    IntentRule{SearchIntent::Navigational, "website"},
    IntentRule{SearchIntent::Navigational, "official"},
    IntentRule{SearchIntent::Navigational, "homepage"},
    IntentRule{SearchIntent::Informational, "how"},
    IntentRule{SearchIntent::Informational, "what"},
    IntentRule{SearchIntent::Informational, "why"},
    IntentRule{SearchIntent::Informational, "when"},
    IntentRule{SearchIntent::Informational, "where"},
    IntentRule{SearchIntent::Informational, "who"},
    IntentRule{SearchIntent::Informational, "guide"},
    IntentRule{SearchIntent::Informational, "learn"},
    IntentRule{SearchIntent::Informational, "ideas"},
    IntentRule{SearchIntent::Informational, "tutorial"},
    IntentRule{SearchIntent::Informational, "tips"},
    IntentRule{SearchIntent::Informational, "meaning"},
    IntentRule{SearchIntent::Informational, "definition"},
    IntentRule{SearchIntent::Informational, "examples"},
    IntentRule{SearchIntent::Informational, "history"},
    IntentRule{SearchIntent::Informational, "beginners"},
};

// The names are indexed by the enum's numeric value, so this order must stay the same as the order
// of SearchIntent: Informational, Commercial, Transactional, Navigational.
constexpr std::array<const char*, 4> kNames = {"informational", "commercial", "transactional",
                                               "navigational"};

// Whether Words holds Phrase's words one after another.
bool HoldsPhrase(const std::vector<std::string>& words, const std::vector<std::string>& phrase) {
    // std::search finds an empty pattern at the very start, so without the empty check a rule that
    // yields no words would match every term.
    return !phrase.empty() &&
           std::search(words.begin(), words.end(), phrase.begin(), phrase.end()) != words.end();
}

} // namespace

// Indexes directly by the enum value, so a value outside the four enumerators has no name here.
std::string IntentName(SearchIntent intent) {
    return kNames[static_cast<std::size_t>(intent)];
}

std::optional<SearchIntent> IntentFromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (name == kNames[i])
            return static_cast<SearchIntent>(i);
    }
    return std::nullopt;
}

std::optional<SearchIntent> ReadLabsIntent(const QJsonObject& item) {
    const QJsonValue intent = item.value("search_intent_info").toObject().value("main_intent");
    if (!intent.isString())
        return std::nullopt;
    // The name is lowercased before lookup, so "Commercial" and "commercial" give the same intent.
    // Any other name gives nullopt.
    return IntentFromName(intent.toString().toLower().toStdString());
}

// Rules are tried in table order, and the first match wins. In "best guitar to buy", the rule
// "buy" comes before "best", so the term is Transactional. Phrase rules such as "near me" match
// only when their words are adjacent and in that order.
Known<IntentReading> GuessIntent(std::string_view term) {
    const std::vector<std::string> words = LowerCaseWords(term);
    for (const IntentRule& rule : kRules) {
        if (HoldsPhrase(words, KeyWords(rule.words)))
            return Known<IntentReading>::of({rule.intent, true}, kTermWordsSource);
    }
    return Known<IntentReading>::unknown("no word of the term suggests an intent",
                                         kTermWordsSource);
}

} // namespace market
