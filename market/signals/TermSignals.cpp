/*
 * Assembles a term's signals from what one lookup returned. GatherSignals takes the months, marks
 * the SERP top ten against the weak-spot list, and uses the provider's intent or else a guess. It
 * also copies the People-also-ask questions. derive() then computes trend, season and question
 * from the months and the term, so it has to run after those two are set. Each signal is a Known
 * that holds either a value or the reason it is unknown, along with the source that answered.
 */
#include "signals/TermSignals.h"

#include "signals/Questions.h"
#include "signals/TermWords.h"
#include "signals/Trend.h"

namespace market {

namespace {

// A signal made from another takes its source, and its reason when that one is unknown.
template <typename T, typename From, typename Derive>
Known<T> DerivedFrom(const Known<From>& from, Derive derive) {
    // An unknown input passes its reason and source on unchanged, and the derive function is never
    // called.
    if (!from.value)
        return Known<T>::unknown(from.unknownWhy, from.source);
    Known<T> derived = derive(*from.value);
    // Any source that derive set is replaced by the input's source.
    derived.source = from.source;
    return derived;
}

Known<MonthlySearches> MonthsOf(const Known<MonthlySearches>& given) {
    // A list that is known but empty becomes unknown with its own reason. Trend and season then
    // carry that reason instead of computing from nothing.
    if (given.value && given.value->empty())
        return Known<MonthlySearches>::unknown("the answer holds no monthly searches",
                                               given.source);
    return given;
}

Known<std::vector<OrganicResult>> TopTenOf(const SignalSources& sources, const WeakSpotList& list) {
    using TopTen = Known<std::vector<OrganicResult>>;
    const Known<SerpReading>& serp = sources.serp;
    if (!serp.value)
        return TopTen::unknown(serp.unknownWhy, serp.source);
    // These are three distinct reasons: no answer at all, an answer without a results list, and a
    // list with no usable organic result.
    if (!serp.value->listsResults)
        return TopTen::unknown("the answer holds no list of results", serp.source);
    if (serp.value->topTen.empty())
        return TopTen::unknown("the answer lists no organic results", serp.source);
    return TopTen::of(MarkWeakSpots(sources.term, serp.value->topTen, list), serp.source);
}

} // namespace

std::optional<WeakSpotCount> TermSignals::weakSpots() const {
    if (!topTen.value)
        return std::nullopt;
    return CountWeakSpots(*topTen.value);
}

std::vector<std::string> TermSignals::unknownSignals() const {
    std::vector<std::string> names;
    // These names match the keys TermSignalsToJson writes, and their order here sets the order of
    // the "unknown" list.
    const std::pair<const char*, bool> parts[] = {
        {"monthly_searches", monthlySearches.value.has_value()},
        {"trend", trendPercent.value.has_value()},
        {"season", season.value.has_value()},
        {"top_ten", topTen.value.has_value()},
        {"intent", intent.value.has_value()},
        {"question", question.value.has_value()},
        {"people_also_ask", peopleAlsoAsk.value.has_value()},
    };
    for (const auto& [name, known] : parts) {
        if (!known)
            names.emplace_back(name);
    }
    return names;
}

void TermSignals::derive() {
    trendPercent = DerivedFrom<long long>(monthlySearches, TrendPercent);
    season = DerivedFrom<Season>(monthlySearches, SeasonOf);
    // The question signal is always known, because it needs only the term's words.
    question = Known<bool>::of(IsQuestionTerm(term), kTermWordsSource);
}

TermSignals GatherSignals(const SignalSources& sources, const WeakSpotList& list) {
    TermSignals gathered;
    gathered.term = sources.term;
    gathered.monthlySearches = MonthsOf(sources.months);
    gathered.topTen = TopTenOf(sources, list);
    if (sources.providerIntent.value)
        gathered.intent = Known<IntentReading>::of({*sources.providerIntent.value, false},
                                                   sources.providerIntent.source);
    else
        gathered.intent = GuessIntent(sources.term);
    gathered.peopleAlsoAsk =
        DerivedFrom<std::vector<std::string>>(sources.serp, [](const SerpReading& serp) {
            return Known<std::vector<std::string>>::of(serp.questions);
        });
    gathered.derive();
    return gathered;
}

} // namespace market
