/*
 * Serializes the signals of one keyword answer or page-count answer into compact JSON text for the
 * cache, and rebuilds a term's signals from the two kept texts. Both writers go through
 * GatherSignals with an empty weak-spot list. SignalsFromKept fills every part with a default
 * first, overlays whatever each kept text holds, and marks the top ten with the caller's list at
 * read time.
 */
#include "signals/KeptSignals.h"

#include "signals/TermSignalsJson.h"

#include <QJsonDocument>

namespace market {

namespace {

std::string CompactText(const QJsonObject& json) {
    return QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
}

// A kept text read back; an empty object for one that does not read (a damaged row is no
// signal).
QJsonObject ReadKept(const std::optional<std::string>& text) {
    // A part that was never kept and a part whose text does not parse both come out as an empty
    // object here.
    if (!text)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(*text)).object();
}

// Signals kept without a list of weak spots: the list is applied when they are served.
const WeakSpotList& Unmarked() {
    // A single shared empty list is built once, so no weak spot is ever marked into kept text.
    static const WeakSpotList none;
    return none;
}

template <typename T> Known<T> NotLookedUp() {
    return Known<T>::unknown(kNotLookedUp);
}

} // namespace

std::string DemandSignalsText(const ProviderSuggestion& suggestion, const std::string& source) {
    SignalSources sources;
    sources.term = suggestion.term;
    sources.months = Known<MonthlySearches>::of(suggestion.months, source);
    sources.providerIntent =
        suggestion.intent ? Known<SearchIntent>::of(*suggestion.intent, source)
                          : Known<SearchIntent>::unknown("the answer gives no intent", source);
    sources.serp = Known<SerpReading>::unknown("a keyword answer lists no results", source);
    QJsonObject json = TermSignalsToJson(GatherSignals(sources, Unmarked()));
    // Difficulty is not part of the signals JSON, so it is stored beside them as {"source",
    // "value"}. SignalsFromKept reads it back under the same key.
    if (suggestion.difficulty)
        json["difficulty"] = QJsonObject{{"source", QString::fromStdString(source)},
                                         {"value", *suggestion.difficulty}};
    return CompactText(json);
}

std::string SupplySignalsText(const TermCount& count, const std::string& source) {
    SignalSources sources;
    sources.term = count.term;
    sources.months =
        Known<MonthlySearches>::unknown("a page-count answer holds no monthly searches", source);
    sources.serp = count.serp
                       ? Known<SerpReading>::of(*count.serp, source)
                       : Known<SerpReading>::unknown("the answer holds no list of results", source);
    return CompactText(TermSignalsToJson(GatherSignals(sources, Unmarked())));
}

KeptTermSignals SignalsFromKept(const std::string& term,
                                const std::optional<std::string>& demandText,
                                const std::optional<std::string>& supplyText,
                                const WeakSpotList& list) {
    KeptTermSignals kept;
    TermSignals& out = kept.ofTerm;
    out.term = term;
    // Defaults come first, so any part that the kept texts do not fill stays unknown with
    // kNotLookedUp.
    out.monthlySearches = NotLookedUp<MonthlySearches>();
    out.topTen = NotLookedUp<std::vector<OrganicResult>>();
    out.peopleAlsoAsk = NotLookedUp<std::vector<std::string>>();
    // The word-based guess is the fallback. Only an intent that a provider gave, that is, one not
    // marked guessed, replaces it.
    out.intent = GuessIntent(term);
    const QJsonObject demandJson = ReadKept(demandText);
    if (const std::optional<TermSignals> demand = TermSignalsFromJson(demandJson)) {
        out.monthlySearches = demand->monthlySearches;
        if (demand->intent.value && !demand->intent.value->guessed)
            out.intent = demand->intent;
        const QJsonObject difficulty = demandJson.value("difficulty").toObject();
        const QJsonValue value = difficulty.value("value");
        // toInt(-1) gives -1 for a number that is not whole, so 42.5 is rejected along with
        // anything outside 0 to 100, such as 150.
        if (value.isDouble() && value.toInt(-1) >= 0 && value.toInt(-1) <= 100) {
            kept.difficulty = value.toInt();
            kept.difficultySource = difficulty.value("source").toString().toStdString();
        }
    }
    if (const std::optional<TermSignals> supply = TermSignalsFromJson(ReadKept(supplyText))) {
        out.topTen = supply->topTen;
        // Marking happens on every read, so the kept list stays unmarked and a change to the list
        // shows up without fetching again.
        if (out.topTen.value)
            out.topTen.value = MarkWeakSpots(term, std::move(*out.topTen.value), list);
        out.peopleAlsoAsk = supply->peopleAlsoAsk;
    }
    // Called last, after every part has been assigned.
    out.derive();
    return kept;
}

} // namespace market
