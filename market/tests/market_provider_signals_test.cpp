// Each provider keeps the signals its answer already holds beside the figures it reads: the
// documented shapes (tests/data/signals/) with missing, null and partial fields, fewer than 12
// months, months out of order, a results list shorter than ten and other items mixed in.

#include "SignalFixtures.h"
#include "providers/Provider.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace market;

namespace {

IncomingAnswer AnswerOf(const QJsonObject& json) {
    IncomingAnswer answer;
    answer.httpStatus = 200;
    answer.body = QJsonDocument(json).toJson().toStdString();
    return answer;
}

ProviderReading Read(const char* id, ProviderKind kind, const IncomingAnswer& answer,
                     const std::vector<std::string>& terms) {
    ProviderSettings settings;
    settings.login = "login@example.com";
    settings.password = "password";
    settings.apiKey = "key";
    settings.refreshToken = "token";
    settings.customerId = "1234567890";
    const std::unique_ptr<Provider> provider = MakeProvider(id, kind, settings);
    EXPECT_TRUE(provider) << id;
    return provider ? provider->readAnswer(answer, terms) : ProviderReading{};
}

struct SuggestionSignals {
    std::size_t months;
    std::optional<SearchIntent> intent;
    std::optional<int> difficulty = std::nullopt;
};

struct DemandCase {
    const char* id;
    const char* fixture;
    std::map<std::string, SuggestionSignals> expected;
};

TEST(ProviderSignals, KeywordAnswersKeepTheirMonthsAndIntent) {
    const DemandCase cases[] = {
        {"dataforseo",
         "labs-keyword-suggestions.json",
         {{"learn guitar online", {12, SearchIntent::Commercial, 34}},
          {"learn guitar chords fast", {0, std::nullopt}}, // null months, null intent
          // A null entry, a null figure, one without a figure and month 13 left out.
          {"learn guitar for beginners", {2, SearchIntent::Informational}},
          {"learn guitar app", {0, std::nullopt}}}},
        {"dataforseo-ads",
         "dataforseo-ads-search-volume.json",
         {{"guitar strings",
           {12, std::nullopt}}, // 14 given, the last 12 kept
                                // A month given twice with two figures, and year 0, left out.
          {"guitar picks", {1, std::nullopt}},
          {"restricted term", {0, std::nullopt}}}},
        {"google-ads",
         "google-ads-keyword-ideas.json",
         {{"learn guitar online", {12, std::nullopt}},
          // A month without a figure and an "UNSPECIFIED" one left out; out of order.
          {"guitar lessons near me", {2, std::nullopt}},
          {"guitar tabs", {0, std::nullopt}}}},
    };
    for (const DemandCase& c : cases) {
        SCOPED_TRACE(c.id);
        const ProviderReading reading =
            Read(c.id, ProviderKind::Demand, AnswerOf(signal_test::Fixture(c.fixture)), {"learn"});
        ASSERT_EQ(reading.failure, ProviderFailure::None) << reading.reason;
        std::size_t found = 0;
        for (const ProviderSuggestion& suggestion : reading.suggestions) {
            const auto expected = c.expected.find(suggestion.term);
            if (expected == c.expected.end())
                continue;
            ++found;
            SCOPED_TRACE(suggestion.term);
            EXPECT_EQ(suggestion.months.size(), expected->second.months);
            EXPECT_EQ(suggestion.intent, expected->second.intent);
            EXPECT_EQ(suggestion.difficulty, expected->second.difficulty);
            // Oldest first, whatever order the answer gave them in.
            const auto& months = suggestion.months.months();
            EXPECT_TRUE(std::is_sorted(
                months.begin(), months.end(),
                [](const MonthCount& a, const MonthCount& b) { return a.month < b.month; }));
        }
        EXPECT_EQ(found, c.expected.size());
    }
}

struct SupplyCase {
    const char* name;
    const char* id;
    QJsonObject answer;
    std::optional<long long> pages;
    bool listsResults; // a first page is kept
    std::size_t results;
    std::size_t questions;
};

QJsonObject SerpApiWithout(const char* key) {
    QJsonObject answer = signal_test::Fixture("serpapi-search.json");
    answer.remove(key);
    return answer;
}

TEST(ProviderSignals, PageCountAnswersKeepTheirFirstPage) {
    QJsonObject noCount = signal_test::Fixture("serpapi-search.json");
    noCount["search_information"] = QJsonObject{{"query_displayed", "x"}};
    const SupplyCase cases[] = {
        // Six organic items among a snippet, a video and "People also ask".
        {"DataForSEO SERP", "dataforseo", signal_test::Fixture("dataforseo-serp-advanced.json"),
         4560000, true, 6, 2},
        // Twelve results listed, the first ten kept.
        {"SerpApi", "serpapi", signal_test::Fixture("serpapi-search.json"), 4560000, true, 10, 2},
        {"SerpApi without results", "serpapi", SerpApiWithout("organic_results"), 4560000, false, 0,
         2},
        {"SerpApi without questions", "serpapi", SerpApiWithout("related_questions"), 4560000, true,
         10, 0},
    };
    for (const SupplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProviderReading reading =
            Read(c.id, ProviderKind::Supply, AnswerOf(c.answer), {"learn guitar"});
        ASSERT_EQ(reading.failure, ProviderFailure::None) << reading.reason;
        ASSERT_EQ(reading.counts.size(), 1u);
        EXPECT_EQ(reading.counts[0].pages, c.pages);
        ASSERT_TRUE(reading.counts[0].serp.has_value());
        EXPECT_EQ(reading.counts[0].serp->listsResults, c.listsResults);
        EXPECT_EQ(reading.counts[0].serp->topTen.size(), c.results);
        EXPECT_EQ(reading.counts[0].serp->questions.size(), c.questions);
    }
    // An answer without a count keeps no first page either: it is asked again elsewhere.
    const ProviderReading none =
        Read("serpapi", ProviderKind::Supply, AnswerOf(noCount), {"learn guitar"});
    ASSERT_EQ(none.counts.size(), 1u);
    EXPECT_FALSE(none.counts[0].pages);
    EXPECT_FALSE(none.counts[0].serp);
}

} // namespace
