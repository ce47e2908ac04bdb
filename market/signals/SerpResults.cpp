/*
 * Turns DataForSEO and SerpApi search-result answers into a SerpReading. Organic results go
 * through AddResult, which takes a missing domain from the URL's host and a missing position from
 * the previous result. TopTen then orders them by position and keeps at most ten. "People also
 * ask" questions go through AddQuestion, which drops empty texts and repeats. listsResults only
 * records whether the answer held an array of results, even an empty one.
 */
#include "signals/SerpResults.h"

#include "TermCase.h"
#include "signals/JsonNumbers.h"

#include <QJsonArray>
#include <QUrl>

#include <algorithm>
#include <set>

namespace market {

namespace {

std::string Text(const QJsonValue& value) {
    // A value that is not a JSON string reads as empty, and trimming makes text made only of
    // blanks count as empty as well.
    return value.isString() ? value.toString().trimmed().toStdString() : std::string();
}

// No page of results reaches this far; a larger figure is a fault of the answer.
constexpr int kLastPosition = 1000;

// A result's position as the answer gives it, or nullopt.
std::optional<int> ReadPosition(const QJsonValue& value) {
    const std::optional<int> position = ReadSmallCount(value);
    // A position that is unreadable, zero, negative or above 1000 gives nullopt, and AddResult
    // then places that result after the previous one.
    if (!position || *position < 1 || *position > kLastPosition)
        return std::nullopt;
    return position;
}

// Adds a result that names a page; one without a position takes the place after the last one
// read, which is where the answer lists it.
void AddResult(std::vector<OrganicResult>& results, std::optional<int> position, std::string domain,
               std::string url, std::string title) {
    if (domain.empty())
        domain = HostOfUrl(url);
    // A result with no domain and no host in its URL is dropped.
    if (domain.empty())
        return;
    // Example: after results placed at 3 and 4, an unplaced result gets 5. An unplaced first
    // result gets 1. The value comes from the last result pushed, not from the largest position.
    const int place = position.value_or(results.empty() ? 1 : results.back().position + 1);
    results.push_back({place, std::move(domain), std::move(url), std::move(title)});
}

std::vector<OrganicResult> TopTen(std::vector<OrganicResult> results) {
    // stable_sort keeps the answer's order among results with equal positions.
    std::stable_sort(
        results.begin(), results.end(),
        [](const OrganicResult& a, const OrganicResult& b) { return a.position < b.position; });
    if (results.size() > kTopResults)
        results.resize(kTopResults);
    return results;
}

void AddQuestion(std::vector<std::string>& questions, std::set<std::string>& seen,
                 std::string question) {
    // set::insert reports whether the text is new, so an exact repeat is skipped. Texts that
    // differ only in letter case count as different.
    if (!question.empty() && seen.insert(question).second)
        questions.push_back(std::move(question));
}

} // namespace

std::string HostOfUrl(const std::string& url) {
    // TolerantMode accepts loosely written addresses. A text with no host gives an empty string.
    const QUrl parsed(QString::fromStdString(url), QUrl::TolerantMode);
    return parsed.host().toLower().toStdString();
}

SerpReading ReadDataForSeoSerpResult(const QJsonObject& result) {
    SerpReading reading;
    const QJsonValue items = result.value("items");
    // This is checked before toArray, which turns a missing or non-array value into an empty
    // array. That keeps "no list" apart from "an empty list".
    reading.listsResults = items.isArray();
    std::vector<OrganicResult> results;
    // A single seen set serves every people_also_ask block, so a question repeated across blocks
    // is kept once.
    std::set<std::string> seen;
    for (const QJsonValue& value : items.toArray()) {
        const QJsonObject item = value.toObject();
        const QString type = item.value("type").toString();
        if (type == QLatin1String("organic")) {
            // The given domain is lower-cased here. A domain taken from the URL is lower-cased by
            // HostOfUrl.
            AddResult(results, ReadPosition(item.value("rank_group")),
                      UnicodeLower(Text(item.value("domain"))), Text(item.value("url")),
                      Text(item.value("title")));
        } else if (type == QLatin1String("people_also_ask")) {
            for (const QJsonValue& element : item.value("items").toArray())
                AddQuestion(reading.questions, seen, Text(element.toObject().value("title")));
        }
    }
    reading.topTen = TopTen(std::move(results));
    return reading;
}

SerpReading ReadDataForSeoSerpAnswer(const QJsonObject& answer) {
    // When tasks or result is missing, the code reads an empty object. That object gives a reading
    // with listsResults false.
    const QJsonObject task = answer.value("tasks").toArray().at(0).toObject();
    return ReadDataForSeoSerpResult(task.value("result").toArray().at(0).toObject());
}

SerpReading ReadSerpApiAnswer(const QJsonObject& answer) {
    SerpReading reading;
    const QJsonValue organic = answer.value("organic_results");
    reading.listsResults = organic.isArray();
    std::vector<OrganicResult> results;
    for (const QJsonValue& value : organic.toArray()) {
        const QJsonObject item = value.toObject();
        // SerpApi results carry no domain, so the domain always comes from the link's host.
        AddResult(results, ReadPosition(item.value("position")), std::string(),
                  Text(item.value("link")), Text(item.value("title")));
    }
    reading.topTen = TopTen(std::move(results));
    std::set<std::string> seen;
    for (const QJsonValue& value : answer.value("related_questions").toArray())
        AddQuestion(reading.questions, seen, Text(value.toObject().value("question")));
    return reading;
}

} // namespace market
