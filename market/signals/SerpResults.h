#pragma once

#include <QJsonObject>

#include <string>
#include <vector>

// The parts of a search-results answer that the page count comes with: the organic results of
// the first page and the questions of "People also ask".
namespace market {

struct OrganicResult {
    int position = 0; // 1 for the first result
    std::string domain;
    std::string url;
    std::string title;
    bool weakSpot = false;           // on a forum, Q&A or user-generated site
    bool titleLacksTermWord = false; // the title misses one of the term's words

    bool operator==(const OrganicResult&) const = default;
};

struct SerpReading {
    bool listsResults = false;          // the answer holds a results list, however short
    std::vector<OrganicResult> topTen;  // by position, at most 10
    std::vector<std::string> questions; // "People also ask", in the answer's order, each once

    bool operator==(const SerpReading&) const = default;
};

inline constexpr std::size_t kTopResults = 10;

// One DataForSEO SERP result (tasks[i].result[0]): its items of type "organic" (rank_group,
// domain, url, title) and the titles of the items inside "people_also_ask" items; items of other
// types are passed over.
SerpReading ReadDataForSeoSerpResult(const QJsonObject& result);

// A whole DataForSEO SERP answer of one task: tasks[0].result[0].
SerpReading ReadDataForSeoSerpAnswer(const QJsonObject& answer);

// A SerpApi answer: organic_results (position, link, title) and related_questions[].question.
SerpReading ReadSerpApiAnswer(const QJsonObject& answer);

// The host of a result's address, lower-cased; empty when it has none.
std::string HostOfUrl(const std::string& url);

} // namespace market
