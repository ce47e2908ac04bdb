/*
 * Writes a TermSignals to JSON and reads it back. KnownToJson turns each signal into an object
 * with an optional source and either its value fields or an "unknown" reason. Reading mirrors this
 * through ReadKnown, with a strict reader for each stored signal, and stops at the first part it
 * cannot read. Trend, season and question are not read; derive() computes them again. The counts
 * and texts written beside values are ignored on the way back.
 */
#include "signals/TermSignalsJson.h"

#include "providers/ProviderAnswer.h"
#include "signals/JsonNumbers.h"
#include "signals/Trend.h"

#include <QJsonArray>

namespace market {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

template <typename T, typename Write> QJsonObject KnownToJson(const Known<T>& known, Write write) {
    QJsonObject out;
    // An empty source is left out rather than written as an empty string, and it reads back as
    // empty.
    if (!known.source.empty())
        out["source"] = Q(known.source);
    if (known.value)
        write(*known.value, out);
    else
        out["unknown"] = Q(known.unknownWhy);
    return out;
}

void WriteMonths(const MonthlySearches& months, QJsonObject& out) {
    QJsonArray list;
    for (const MonthCount& month : months.months())
        list.append(QJsonObject{{"year", month.month.year},
                                {"month", month.month.month},
                                {"searches", static_cast<qint64>(month.searches)}});
    out["months"] = list;
}

void WriteSeason(const Season& season, QJsonObject& out) {
    out["peak_year"] = season.peak.year;
    out["peak_month"] = season.peak.month;
    // ratioTenths 24 is written as 2.4. It is never read back, since the season is derived again.
    out["ratio"] = static_cast<double>(season.ratioTenths) / 10.0;
    out["seasonal"] = season.seasonal;
    out["text"] = Q(season.text());
}

void WriteTopTen(const std::vector<OrganicResult>& results, QJsonObject& out) {
    QJsonArray list;
    for (const OrganicResult& result : results)
        list.append(QJsonObject{{"position", result.position},
                                {"domain", Q(result.domain)},
                                {"url", Q(result.url)},
                                {"title", Q(result.title)},
                                {"weak_spot", result.weakSpot},
                                {"title_lacks_term_word", result.titleLacksTermWord}});
    out["results"] = list;
    // The counts are computed from the very list being written, so they match it. ReadTopTen
    // ignores them.
    const WeakSpotCount count = CountWeakSpots(results);
    out["weak_spots"] = count.weak;
    out["present"] = count.present;
    out["titles_lacking_term_word"] = count.titlesLackingTermWord;
    out["text"] = Q(count.text());
}

QJsonArray TextArray(const std::vector<std::string>& texts) {
    QJsonArray list;
    for (const std::string& text : texts)
        list.append(Q(text));
    return list;
}

QJsonArray UnknownArray(const TermSignals& signalsOfTerm) {
    return TextArray(signalsOfTerm.unknownSignals());
}

// Reading back. Each reader gives nullopt for a value it cannot take.

std::optional<std::string> ReadText(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    return value.toString().toStdString();
}

std::optional<MonthlySearches> ReadMonths(const QJsonObject& object) {
    const QJsonValue list = object.value("months");
    // A missing or non-array months field fails the signal rather than reading as no months.
    if (!list.isArray())
        return std::nullopt;
    std::vector<MonthCount> entries;
    for (const QJsonValue& value : list.toArray()) {
        // An entry that is not an object becomes an empty object. Its fields then fail to read,
        // and the whole list is refused.
        const QJsonObject entry = value.toObject();
        const std::optional<int> year = ReadSmallCount(entry.value("year"));
        const std::optional<int> month = ReadSmallCount(entry.value("month"));
        const std::optional<long long> searches = ReadCount(entry.value("searches"));
        // One entry without a readable year, month or count rejects the entire list, not just that
        // entry.
        if (!year || !month || !searches)
            return std::nullopt;
        entries.push_back({{*year, *month}, *searches});
    }
    MonthlySearches months = MonthlySearches::FromEntries(std::move(entries));
    // If FromEntries dropped any entry, the list is refused rather than kept with gaps.
    if (months.dropped() > 0)
        return std::nullopt;
    return months;
}

std::optional<std::vector<OrganicResult>> ReadTopTen(const QJsonObject& object) {
    const QJsonValue list = object.value("results");
    // A list longer than ten cannot be a stored top ten, so it is refused.
    if (!list.isArray() || list.toArray().size() > static_cast<qsizetype>(kTopResults))
        return std::nullopt;
    std::vector<OrganicResult> results;
    for (const QJsonValue& value : list.toArray()) {
        const QJsonObject entry = value.toObject();
        const std::optional<int> position = ReadSmallCount(entry.value("position"));
        const std::optional<std::string> domain = ReadText(entry.value("domain"));
        const std::optional<std::string> url = ReadText(entry.value("url"));
        const std::optional<std::string> title = ReadText(entry.value("title"));
        const QJsonValue weak = entry.value("weak_spot");
        const QJsonValue lacks = entry.value("title_lacks_term_word");
        // Both flags must be JSON booleans; a missing flag fails the whole list.
        if (!position || !domain || !url || !title || !weak.isBool() || !lacks.isBool())
            return std::nullopt;
        results.push_back({*position, *domain, *url, *title, weak.toBool(), lacks.toBool()});
    }
    return results;
}

std::optional<IntentReading> ReadIntent(const QJsonObject& object) {
    const std::optional<std::string> name = ReadText(object.value("intent"));
    // A name that IntentFromName does not accept fails the same way as a missing name.
    const std::optional<SearchIntent> intent = name ? IntentFromName(*name) : std::nullopt;
    const QJsonValue guessed = object.value("guessed");
    if (!intent || !guessed.isBool())
        return std::nullopt;
    return IntentReading{*intent, guessed.toBool()};
}

std::optional<std::vector<std::string>> ReadQuestions(const QJsonObject& object) {
    const QJsonValue list = object.value("questions");
    if (!list.isArray())
        return std::nullopt;
    std::vector<std::string> questions;
    for (const QJsonValue& value : list.toArray()) {
        std::optional<std::string> question = ReadText(value);
        // One question that is not a string fails the whole list.
        if (!question)
            return std::nullopt;
        questions.push_back(std::move(*question));
    }
    return questions;
}

// A signal's object: its source, then its value or the reason it is unknown. False, with
// Error naming the signal, when neither can be read.
template <typename T, typename Read>
bool ReadKnown(const QJsonObject& json, const char* name, Known<T>& known, Read read,
               std::string& error) {
    const QJsonObject object = json.value(name).toObject();
    const QJsonValue source = object.value("source");
    const QJsonValue unknown = object.value("unknown");
    // A missing source reads as empty. A source of any other non-string type is an error.
    if (!source.isUndefined() && !source.isString()) {
        error = std::string("the source of ") + name + " is not a text";
        return false;
    }
    known.source = source.toString().toStdString();
    // An "unknown" string takes precedence over any value fields in the same object.
    if (unknown.isString()) {
        known.value.reset();
        known.unknownWhy = unknown.toString().toStdString();
        return true;
    }
    // A signal object that is missing reads as an empty object, so the reader finds nothing and
    // the signal fails. A stored signal therefore cannot simply be left out.
    known.value = read(object);
    known.unknownWhy.clear();
    if (!known.value)
        error = std::string(name) + " is missing or cannot be read";
    return known.value.has_value();
}

} // namespace

QJsonObject TermSignalsToJson(const TermSignals& signalsOfTerm) {
    const TermSignals& s = signalsOfTerm;
    QJsonObject json;
    json["term"] = Q(s.term);
    json["monthly_searches"] = KnownToJson(s.monthlySearches, WriteMonths);
    json["trend"] = KnownToJson(s.trendPercent, [](long long percent, QJsonObject& out) {
        out["percent"] = static_cast<qint64>(percent);
        out["text"] = Q(TrendText(percent));
    });
    json["season"] = KnownToJson(s.season, WriteSeason);
    json["top_ten"] = KnownToJson(s.topTen, WriteTopTen);
    json["intent"] = KnownToJson(s.intent, [](const IntentReading& intent, QJsonObject& out) {
        out["intent"] = Q(IntentName(intent.intent));
        out["guessed"] = intent.guessed;
    });
    json["question"] = KnownToJson(
        s.question, [](bool question, QJsonObject& out) { out["is_question"] = question; });
    json["people_also_ask"] = KnownToJson(
        s.peopleAlsoAsk, [](const std::vector<std::string>& questions, QJsonObject& out) {
            out["questions"] = TextArray(questions);
        });
    // Written from unknownSignals(). The reader ignores this list, because unknownSignals()
    // rebuilds it from the values that were read.
    json["unknown"] = UnknownArray(s);
    return json;
}

QJsonObject TermSignalsListToJson(const std::vector<TermSignals>& terms) {
    QJsonArray list;
    for (const TermSignals& term : terms)
        list.append(TermSignalsToJson(term));
    // The array keeps the order of the given vector.
    return QJsonObject{{"terms", list}};
}

std::optional<TermSignals> TermSignalsFromJson(const QJsonObject& json, std::string* error) {
    std::string problem;
    TermSignals s;
    const std::optional<std::string> term = ReadText(json.value("term"));
    // An empty term is treated as missing, and then no signal is read.
    if (!term || term->empty())
        problem = "the term is missing";
    else
        s.term = *term;
    // The && chain stops at the first failure, so problem names the first signal that could not be
    // read.
    const bool read = problem.empty() &&
                      ReadKnown(json, "monthly_searches", s.monthlySearches, ReadMonths, problem) &&
                      ReadKnown(json, "top_ten", s.topTen, ReadTopTen, problem) &&
                      ReadKnown(json, "intent", s.intent, ReadIntent, problem) &&
                      ReadKnown(json, "people_also_ask", s.peopleAlsoAsk, ReadQuestions, problem);
    if (!read) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    // Trend, season and question are computed here from the months and term that were read, which
    // is why the stored values are never read.
    s.derive();
    return s;
}

} // namespace market
