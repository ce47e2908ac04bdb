/*
 * Turns the data service's JSON answer into TermSignalsData, checking type and range of every
 * value it keeps. ReadTermSignalsList parses the body, requires a "terms" array and passes each
 * entry to ReadTermSignals, putting UnreadableTerm in place of any entry that fails.
 * ReadTermSignals requires a non-empty term and reads each signal through ReadPart with a reader
 * for that signal. ReadPart handles the absent, non-object and "unknown" cases, and its reader
 * returns nullopt for a value of the wrong shape. That makes only that part unknown. ReadWhole and
 * ReadText do the type and range checks the readers share.
 */
#include "dataservice/TermSignalsReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

// A months list longer than this makes the whole part unreadable; it is not cut.
constexpr int kMonthsShown = 12;
// Likewise, more than ten results make the top-ten part unreadable.
constexpr int kTopResults = 10;
// People-also-ask lists are a handful of questions; a longer one is cut, never trusted.
constexpr int kMostQuestions = 50;
// An age_days outside 0 to this value is dropped, leaving the age empty rather than failing the
// part.
constexpr long long kOldestDays = 1'000'000;
// The one reason given for any malformed part and for every part of an unreadable entry.
const char* const kUnreadable = "the data service's answer could not be read";

// A whole number the JSON holds exactly (a double without a fraction), within Low..High.
std::optional<long long> ReadWhole(const QJsonValue& value, long long low, long long high) {
    // A numeric string such as "5" is rejected, since only a JSON number counts.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // For example, 3.0 gives 3, while 3.5, NaN, or 13 checked against 1 to 12 give nullopt.
    if (!std::isfinite(number) || number != std::floor(number) || number < double(low) ||
        number > double(high))
        return std::nullopt;
    return static_cast<long long>(number);
}

// A number or bool here is refused, never converted.
std::optional<QString> ReadText(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A signal's object: its source, then its value (by Read) or the reason it is unknown.
template <typename T, typename Read>
SignalPart<T> ReadPart(const QJsonObject& json, const char* name, Read read) {
    SignalPart<T> part;
    const QJsonValue entry = json.value(QLatin1String(name));
    // A missing key and a key of the wrong type get different reasons: no "trend" gives "not given
    // by the data service", while "trend": 5 gives the unreadable reason.
    if (!entry.isObject()) {
        part.unknownWhy = entry.isUndefined() ? QStringLiteral("not given by the data service")
                                              : QString::fromLatin1(kUnreadable);
        return part;
    }
    const QJsonObject object = entry.toObject();
    // A non-string source reads as empty; source and age are kept even when the value turns out
    // unknown.
    part.source = object.value(QLatin1String("source")).toString();
    if (const auto age = ReadWhole(object.value(QLatin1String("age_days")), 0, kOldestDays))
        part.ageDays = int(*age);
    const QJsonValue unknown = object.value(QLatin1String("unknown"));
    // A string "unknown" wins over any value the object also holds.
    if (unknown.isString()) {
        part.unknownWhy = unknown.toString();
        return part;
    }
    // The reader gets the whole part object, and its nullopt means the shape was wrong.
    part.value = read(object);
    if (!part.value)
        part.unknownWhy = QString::fromLatin1(kUnreadable);
    return part;
}

std::optional<std::vector<MonthSearches>> ReadMonths(const QJsonObject& object) {
    const QJsonValue list = object.value(QLatin1String("months"));
    if (!list.isArray() || list.toArray().size() > kMonthsShown)
        return std::nullopt;
    std::vector<MonthSearches> months;
    for (const QJsonValue& value : list.toArray()) {
        // A non-object entry becomes an empty object, so its fields are missing and the part
        // fails.
        const QJsonObject entry = value.toObject();
        const auto year = ReadWhole(entry.value(QLatin1String("year")), 1, 9999);
        const auto month = ReadWhole(entry.value(QLatin1String("month")), 1, 12);
        const auto searches =
            ReadWhole(entry.value(QLatin1String("searches")), 0, 999'999'999'999'999LL);
        if (!year || !month || !searches)
            return std::nullopt;
        MonthSearches read{int(*year), int(*month), *searches};
        // Oldest first, each month once: anything else is not the service's form.
        if (!months.empty() && read.index() <= months.back().index())
            return std::nullopt;
        months.push_back(read);
    }
    return months;
}

std::optional<TrendReading> ReadTrend(const QJsonObject& object) {
    // Percent must be a whole number from -100 up; a fractional percent fails the part.
    const auto percent =
        ReadWhole(object.value(QLatin1String("percent")), -100, 1'000'000'000'000'000LL);
    const auto text = ReadText(object.value(QLatin1String("text")));
    if (!percent || !text)
        return std::nullopt;
    return TrendReading{*percent, *text};
}

std::optional<SeasonPeak> ReadSeason(const QJsonObject& object) {
    const auto year = ReadWhole(object.value(QLatin1String("peak_year")), 1, 9999);
    const auto month = ReadWhole(object.value(QLatin1String("peak_month")), 1, 12);
    const QJsonValue ratio = object.value(QLatin1String("ratio"));
    const QJsonValue seasonal = object.value(QLatin1String("seasonal"));
    const auto text = ReadText(object.value(QLatin1String("text")));
    // The ratio may be any finite number, and seasonal must be a real JSON bool.
    if (!year || !month || !ratio.isDouble() || !std::isfinite(ratio.toDouble()) ||
        !seasonal.isBool() || !text)
        return std::nullopt;
    return SeasonPeak{int(*year), int(*month), ratio.toDouble(), seasonal.toBool(), *text};
}

std::optional<TopResult> ReadResult(const QJsonValue& value) {
    const QJsonObject entry = value.toObject();
    const auto position = ReadWhole(entry.value(QLatin1String("position")), 1, 1000);
    const auto domain = ReadText(entry.value(QLatin1String("domain")));
    const auto url = ReadText(entry.value(QLatin1String("url")));
    const auto title = ReadText(entry.value(QLatin1String("title")));
    if (!position || !domain || !url || !title)
        return std::nullopt;
    // The two marks are not checked: missing or non-bool reads as false.
    return TopResult{int(*position),
                     *domain,
                     *url,
                     *title,
                     entry.value(QLatin1String("weak_spot")).toBool(),
                     entry.value(QLatin1String("title_lacks_term_word")).toBool()};
}

std::optional<TopTen> ReadTopTen(const QJsonObject& object) {
    const QJsonValue list = object.value(QLatin1String("results"));
    if (!list.isArray() || list.toArray().size() > kTopResults)
        return std::nullopt;
    TopTen top;
    // One bad result fails the whole part, so the count and the list always come from the same
    // results.
    for (const QJsonValue& value : list.toArray()) {
        std::optional<TopResult> result = ReadResult(value);
        if (!result)
            return std::nullopt;
        top.weakSpots += result->weakSpot ? 1 : 0;
        top.results.push_back(std::move(*result));
    }
    // Counted again from the list, so the count shown never disagrees with the marks shown.
    top.present = static_cast<int>(top.results.size());
    // For example, 3 weak spots among 7 results give "3/7".
    top.text = QStringLiteral("%1/%2").arg(top.weakSpots).arg(top.present);
    return top;
}

std::optional<IntentGuess> ReadIntent(const QJsonObject& object) {
    static const QStringList kNames = {
        QStringLiteral("informational"), QStringLiteral("commercial"),
        QStringLiteral("transactional"), QStringLiteral("navigational")};
    const auto intent = ReadText(object.value(QLatin1String("intent")));
    const QJsonValue guessed = object.value(QLatin1String("guessed"));
    // The intent must match one of the four names exactly, letter case included.
    if (!intent || !kNames.contains(*intent) || !guessed.isBool())
        return std::nullopt;
    return IntentGuess{*intent, guessed.toBool()};
}

std::optional<bool> ReadQuestion(const QJsonObject& object) {
    const QJsonValue asks = object.value(QLatin1String("is_question"));
    if (!asks.isBool())
        return std::nullopt;
    return asks.toBool();
}

std::optional<QStringList> ReadQuestions(const QJsonObject& object) {
    const QJsonValue list = object.value(QLatin1String("questions"));
    if (!list.isArray())
        return std::nullopt;
    QStringList questions;
    // Every entry is still type-checked past the 50th, so a non-string anywhere fails the list,
    // while the extra strings are dropped.
    for (const QJsonValue& value : list.toArray()) {
        if (!value.isString())
            return std::nullopt;
        if (questions.size() < kMostQuestions)
            questions.append(value.toString());
    }
    return questions;
}

std::optional<int> ReadDifficulty(const QJsonObject& object) {
    // Difficulty must be a whole number from 0 to 100.
    const auto value = ReadWhole(object.value(QLatin1String("value")), 0, 100);
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

// An entry of a list that is no term's signals keeps its place, so the entries after it still
// line up with the terms asked; every part of it says why it is unknown.
TermSignalsData UnreadableTerm() {
    // The term stays empty and no part has a value or a source.
    TermSignalsData data;
    const QString why = QString::fromLatin1(kUnreadable);
    data.months.unknownWhy = why;
    data.trend.unknownWhy = why;
    data.season.unknownWhy = why;
    data.topTen.unknownWhy = why;
    data.intent.unknownWhy = why;
    data.question.unknownWhy = why;
    data.peopleAlsoAsk.unknownWhy = why;
    data.difficulty.unknownWhy = why;
    return data;
}

} // namespace

std::optional<TermSignalsData> ReadTermSignals(const QJsonObject& json) {
    const std::optional<QString> term = ReadText(json.value(QLatin1String("term")));
    // A missing, non-string or empty term fails the entry, and the list reader replaces it with
    // UnreadableTerm.
    if (!term || term->isEmpty())
        return std::nullopt;
    TermSignalsData data;
    data.term = *term;
    data.months = ReadPart<std::vector<MonthSearches>>(json, "monthly_searches", ReadMonths);
    data.trend = ReadPart<TrendReading>(json, "trend", ReadTrend);
    data.season = ReadPart<SeasonPeak>(json, "season", ReadSeason);
    data.topTen = ReadPart<TopTen>(json, "top_ten", ReadTopTen);
    data.intent = ReadPart<IntentGuess>(json, "intent", ReadIntent);
    data.question = ReadPart<bool>(json, "question", ReadQuestion);
    data.peopleAlsoAsk = ReadPart<QStringList>(json, "people_also_ask", ReadQuestions);
    data.difficulty = ReadPart<int>(json, "difficulty", ReadDifficulty);
    // Non-string sources read as empty.
    data.demandSource = json.value(QLatin1String("demand_source")).toString();
    data.supplySource = json.value(QLatin1String("supply_source")).toString();
    if (const auto age = ReadWhole(json.value(QLatin1String("age_days")), 0, kOldestDays))
        data.ageDays = int(*age);
    // fetched_at is kept only as a whole number from 0 to 2^50; otherwise it stays empty.
    data.fetchedAt = ReadWhole(json.value(QLatin1String("fetched_at")), 0, 1LL << 50);
    return data;
}

std::optional<std::vector<TermSignalsData>> ReadTermSignalsList(const QByteArray& body,
                                                                QString* error) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    // A body that is not an object yields an empty object here, so "terms" is undefined; the parse
    // error is still reported first.
    const QJsonValue terms = document.object().value(QLatin1String("terms"));
    if (parse.error != QJsonParseError::NoError || !terms.isArray()) {
        if (error)
            *error = parse.error != QJsonParseError::NoError
                         ? QStringLiteral("the answer is not JSON: ") + parse.errorString()
                         : QStringLiteral("the answer holds no list of terms");
        return std::nullopt;
    }
    std::vector<TermSignalsData> list;
    for (const QJsonValue& value : terms.toArray())
        list.push_back(ReadTermSignals(value.toObject()).value_or(UnreadableTerm()));
    return list;
}
