// The signals made from monthly searches (the months as each source gives them, the trend and
// the season) and from the term's words (intent and question).
#include "Market.h"
#include "SignalFixtures.h"
#include "signals/Intent.h"
#include "signals/PlannerMonths.h"
#include "signals/ProviderMonths.h"
#include "signals/Questions.h"
#include "signals/Season.h"
#include "signals/SyntheticMonths.h"
#include "signals/Trend.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace market;
using signal_test::Fixture;
using signal_test::Months;
using signal_test::SearchesOf;

namespace {

// The months Dec 2025 to Nov 2026 that the learn-guitar fixtures give.
const std::vector<long long> kLearnGuitarOnline = {1600, 2900, 2400, 2400, 2400, 1900,
                                                   1900, 2400, 2400, 2400, 2900, 3600};

// Walks tasks[0].result[0].items[index] of a DataForSEO-style answer; Qt's JSON indexing yields an
// undefined value for a missing step, so a short answer gives an empty object instead of failing.
QJsonObject Item(const QJsonObject& answer, int index) {
    return answer["tasks"][0]["result"][0]["items"][index].toObject();
}

} // namespace

// Each case checks both the kept months and the dropped count, which are separate outcomes: a
// month outside the window is left out without being counted as dropped, while a conflicting or
// invalid entry is counted.
TEST(MonthlySearches, EntriesAreSortedCheckedAndCutToTheLastTwelveMonths) {
    struct Case {
        const char* name;
        std::vector<MonthCount> entries;
        std::vector<MonthCount> kept;
        std::size_t dropped;
    };
    const Case cases[] = {
        {"newest first becomes oldest first",
         {{{2026, 2}, 20}, {{2026, 1}, 10}, {{2025, 12}, 5}},
         {{{2025, 12}, 5}, {{2026, 1}, 10}, {{2026, 2}, 20}},
         0},
        {"a month given twice alike counts once",
         {{{2026, 1}, 10}, {{2026, 2}, 0}, {{2026, 1}, 10}},
         {{{2026, 1}, 10}, {{2026, 2}, 0}},
         0},
        {"a month given twice differently is dropped",
         {{{2026, 1}, 10}, {{2026, 2}, 20}, {{2026, 1}, 11}},
         {{{2026, 2}, 20}},
         2},
        {"impossible months and negative searches are dropped",
         {{{2026, 0}, 1},
          {{2026, 13}, 1},
          {{0, 5}, 1},
          {{3000, 1}, 1},
          {{2026, 4}, -5},
          {{2026, 3}, 30}},
         {{{2026, 3}, 30}},
         5},
        {"months before the 12 that end with the newest are left out",
         {{{2024, 11}, 1}, {{2025, 11}, 2}, {{2025, 12}, 3}, {{2026, 11}, 4}},
         {{{2025, 12}, 3}, {{2026, 11}, 4}},
         0},
        {"a dropped newest month does not move the window",
         {{{2027, 1}, 9}, {{2027, 1}, 8}, {{2026, 1}, 1}, {{2026, 12}, 2}},
         {{{2026, 1}, 1}, {{2026, 12}, 2}},
         2},
        {"nothing", {}, {}, 0},
    };
    // The case name is streamed into each expectation so a failure shows which row of the table
    // broke.
    for (const Case& c : cases) {
        const MonthlySearches months = MonthlySearches::FromEntries(c.entries);
        EXPECT_EQ(months.months(), c.kept) << c.name;
        EXPECT_EQ(months.dropped(), c.dropped) << c.name;
    }
}

// Complete means all twelve months up to the newest are present, not just twelve entries: the
// newest here is Dec 2026, so the window is Jan to Dec 2026, Dec 2025 falls outside it, and the
// missing June leaves 11 months.
TEST(MonthlySearches, TwelveMonthsWithAGapAreNotComplete) {
    std::vector<MonthCount> entries;
    for (int month = 1; month <= 12; ++month) {
        if (month != 6)
            entries.push_back({{2026, month}, 100});
    }
    entries.push_back({{2025, 12}, 100}); // twelve entries, but over thirteen months
    const MonthlySearches months = MonthlySearches::FromEntries(entries);
    // 11 and not 12 confirms that Dec 2025 was cut by the window rather than filling the June gap.
    EXPECT_EQ(months.size(), 11u);
    EXPECT_FALSE(months.complete());
}

TEST(ProviderMonths, DataForSeoLabsItems) {
    const QJsonObject answer = Fixture("labs-keyword-suggestions.json");
    // Newest first in the answer, oldest first here.
    const MonthlySearches full = ReadLabsMonthlySearches(Item(answer, 0));
    // The answer lists the months newest first; reading reverses them into the oldest-first order
    // that kLearnGuitarOnline uses.
    EXPECT_EQ(SearchesOf(full), kLearnGuitarOnline);
    EXPECT_EQ(full.months().front().month, (YearMonth{2025, 12}));
    EXPECT_EQ(full.months().back().month, (YearMonth{2026, 11}));
    // A null list.
    EXPECT_TRUE(ReadLabsMonthlySearches(Item(answer, 1)).empty());
    // A null entry, null and missing figures and a thirteenth month: two months remain.
    const MonthlySearches partial = ReadLabsMonthlySearches(Item(answer, 2));
    EXPECT_EQ(partial.months(), (std::vector<MonthCount>{{{2026, 8}, 720}, {{2026, 11}, 1000}}));
    // Of the problems listed above, only one entry adds to dropped; a month that falls outside the
    // window is left out silently, as in the FromEntries table.
    EXPECT_EQ(partial.dropped(), 1u);
    // No keyword_info at all.
    EXPECT_TRUE(ReadLabsMonthlySearches(Item(answer, 3)).empty());
}

// Three result objects cover the cases: a full year, a partial year and one with no metrics at
// all.
TEST(ProviderMonths, GoogleAdsKeywordIdeas) {
    const QJsonArray results = Fixture("google-ads-keyword-ideas.json")["results"].toArray();
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(SearchesOf(ReadGoogleAdsMonthlySearches(results[0].toObject())), kLearnGuitarOnline);
    // October has no monthlySearches (no data, not 0) and an unspecified month is dropped.
    const MonthlySearches partial = ReadGoogleAdsMonthlySearches(results[1].toObject());
    // October is simply absent, not kept as 0, so the series is incomplete rather than showing a
    // false dip in October.
    EXPECT_EQ(partial.months(), (std::vector<MonthCount>{{{2026, 9}, 70}, {{2026, 11}, 110}}));
    EXPECT_EQ(partial.dropped(), 1u);
    // No keywordIdeaMetrics.
    EXPECT_TRUE(ReadGoogleAdsMonthlySearches(results[2].toObject()).empty());
}

TEST(ProviderMonths, DataForSeoGoogleAdsItems) {
    const QJsonArray items =
        Fixture("dataforseo-ads-search-volume.json")["tasks"][0]["result"].toArray();
    ASSERT_EQ(items.size(), 3);
    // Out of order, October twice alike, and November 2024 outside the last 12 months.
    const MonthlySearches strings = ReadDataForSeoAdsMonthlySearches(items[0].toObject());
    // Twelve values remain: the repeated identical October counts once and November 2024 falls
    // outside the window that ends with the newest month.
    EXPECT_EQ(SearchesOf(strings), (std::vector<long long>{14800, 6600, 5400, 5400, 5400, 5400,
                                                           5400, 5400, 5400, 5400, 6600, 8100}));
    EXPECT_EQ(strings.months().front().month, (YearMonth{2025, 12}));
    // November twice with different figures, and a year 0.
    const MonthlySearches picks = ReadDataForSeoAdsMonthlySearches(items[1].toObject());
    EXPECT_EQ(picks.months(), (std::vector<MonthCount>{{{2026, 10}, 1000}}));
    // 3 dropped is the two conflicting Novembers plus the year-0 entry, matching the FromEntries
    // rules; only October 2026 survives.
    EXPECT_EQ(picks.dropped(), 3u);
    EXPECT_TRUE(ReadDataForSeoAdsMonthlySearches(items[2].toObject()).empty());
}

// The accepted headers are case-insensitive and allow extra spaces, full month names and a
// trailing dot; a two-digit year, trailing text or a missing colon yields no month.
TEST(PlannerMonths, HeadersTable) {
    struct Case {
        const char* header;
        std::optional<YearMonth> month;
    };
    const Case cases[] = {
        {"Searches: Jan 2026", YearMonth{2026, 1}},
        {"  searches:dec 2025 ", YearMonth{2025, 12}},
        {"Searches: September 2026", YearMonth{2026, 9}},
        {"SEARCHES: NOV. 2026", YearMonth{2026, 11}},
        {"Searches:  May   2026", YearMonth{2026, 5}},
        {"Searches: Foo 2026", std::nullopt},
        {"Searches: Jan 26", std::nullopt},
        {"Searches: Jan 2026 (est.)", std::nullopt},
        {"Searches Jan 2026", std::nullopt},
        {"Avg. monthly searches", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadPlannerMonthHeader(QString::fromUtf8(c.header)), c.month) << c.header;
}

TEST(PlannerMonths, CellsReadLikeTheImportsFigures) {
    const QStringList header = {"Keyword",
                                "Currency",
                                "Avg. monthly searches",
                                "Searches: Dec 2025",
                                "Searches: Jan 2026",
                                "Searches: Feb 2026",
                                "Searches: Mar 2026",
                                "Searches: Apr 2026",
                                "Three month change"};
    // Each column pairs its header index with its month; the average and change columns do not
    // match, so indexes 3 to 7 are the five month columns.
    const std::vector<PlannerMonthColumn> columns = FindPlannerMonthColumns(header);
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns.front(), (PlannerMonthColumn{3, {2025, 12}}));
    EXPECT_EQ(columns.back(), (PlannerMonthColumn{7, {2026, 4}}));

    // Grouped thousands, a blank, an unreadable cell and a dot that only the file's mark settles.
    const QStringList row = {"learn guitar", "USD",   "1,900", "1,900", "",
                             "n/a",          "2.900", "10K",   "0%"};
    // With the default mark: column 3 "1,900" is 1900 (Dec), the blank and "n/a" give nothing for
    // Jan and Feb, "2.900" reads as a fraction and is left out for Mar, and "10K" is 10000 for
    // Apr.
    EXPECT_EQ(ReadPlannerMonths(columns, row).months(),
              (std::vector<MonthCount>{{{2025, 12}, 1900}, {{2026, 4}, 10000}}));
    // Where the comma is the decimal mark, "1,900" is a fraction and "2.900" is 2900.
    EXPECT_EQ(ReadPlannerMonths(columns, row, DecimalMark::Comma).months(),
              (std::vector<MonthCount>{{{2026, 3}, 2900}, {{2026, 4}, 10000}}));
    // A row that stops early.
    EXPECT_EQ(ReadPlannerMonths(columns, {"learn guitar", "USD", "1900", "720"}).months(),
              (std::vector<MonthCount>{{{2025, 12}, 720}}));
    // A header with no month columns gives an empty list.
    EXPECT_TRUE(FindPlannerMonthColumns({"Keyword", "Avg. monthly searches"}).empty());
}

// The twelve terms are a sample broad enough to cover seasonal, growing and fading shapes; each
// must be complete, repeatable for the same inputs, end at the given newest month and average
// within one search of Market::SyntheticSearches.
TEST(SyntheticMonths, DependOnlyOnTheTermAndAverageItsSearches) {
    const YearMonth newest{2026, 11};
    int seasonal = 0, growing = 0, fading = 0;
    for (const char* term : {"learn guitar", "christmas lights", "sourdough starter", "tax return",
                             "kayak", "piano chords", "garden ideas", "ski wax", "vinyl records",
                             "yoga mat", "chess openings", "bee keeping"}) {
        const MonthlySearches months = SyntheticMonthlySearches(term, newest);
        ASSERT_TRUE(months.complete()) << term;
        // Calling again with the same inputs must give equal months, so the series depends only on
        // the term and the newest month.
        EXPECT_EQ(months, SyntheticMonthlySearches(term, newest)) << term;
        EXPECT_EQ(months.months().back().month, newest);
        long long sum = 0;
        for (const MonthCount& month : months.months())
            sum += month.searches;
        EXPECT_NEAR(static_cast<double>(sum) / 12.0,
                    static_cast<double>(Market::SyntheticSearches(term)), 1.0)
            << term;
        const Known<Season> season = SeasonOf(months);
        seasonal += season.value && season.value->seasonal ? 1 : 0;
        // An unknown trend counts as 0, so it adds to neither growing nor fading.
        const long long trend = TrendPercent(months).value.value_or(0);
        growing += trend > 5 ? 1 : 0;
        fading += trend < -5 ? 1 : 0;
    }
    // A demo market where every term looked alike would show nothing of what the signals mean.
    EXPECT_GT(seasonal, 0);
    // At least one term must not be seasonal, so the check fails if every synthetic series peaks
    // strongly.
    EXPECT_LT(seasonal, 12);
    EXPECT_GT(growing, 0);
    EXPECT_GT(fading, 0);
    // A newest month that does not exist gives no months at all rather than a shifted year.
    EXPECT_TRUE(SyntheticMonthlySearches("learn guitar", {2026, 13}).empty());
    EXPECT_TRUE(SyntheticMonthlySearches("learn guitar", {2026, 0}).empty());
}

// The percent compares the mean of the first three months with the mean of the last three, and the
// middle six do not count: growing goes from 100 to 135 for +35, and the single-month row has
// means of (50+100+150)/3=100 and (300+0+0)/3=100, so 0.
TEST(Trend, RuleTable) {
    struct Case {
        const char* name;
        std::vector<long long> searches;
        std::optional<long long> percent;
    };
    const Case cases[] = {
        {"flat", std::vector<long long>(12, 500), 0},
        {"growing", {100, 100, 100, 0, 0, 0, 0, 0, 0, 135, 135, 135}, 35},
        {"fading", {100, 100, 100, 9, 9, 9, 9, 9, 9, 88, 88, 88}, -12},
        {"means, not single months", {50, 100, 150, 0, 0, 0, 0, 0, 0, 300, 0, 0}, 0},
        {"half a percent up rounds away from 0",
         {200, 200, 200, 1, 1, 1, 1, 1, 1, 201, 201, 201},
         1},
        {"half a percent down rounds away from 0",
         {200, 200, 200, 1, 1, 1, 1, 1, 1, 199, 199, 199},
         -1},
        {"gone", {10, 10, 10, 1, 1, 1, 1, 1, 1, 0, 0, 0}, -100},
        {"first months without searches", {0, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5}, std::nullopt},
        {"eleven months", std::vector<long long>(11, 500), std::nullopt},
        {"no months", {}, std::nullopt},
        {"figures near the largest whole number", std::vector<long long>(12, Market::kMaxCount), 0},
    };
    for (const Case& c : cases) {
        // Months builds a series from plain figures, and the table expects a percent only for a
        // full twelve months.
        const Known<long long> trend = TrendPercent(Months(c.searches));
        EXPECT_EQ(trend.value, c.percent) << c.name;
        // A reason is given exactly when the percent is unknown, and never both or neither.
        EXPECT_EQ(trend.unknownWhy.empty(), c.percent.has_value()) << c.name;
    }
    // The reason states the count it found, so a series with ten months would read differently.
    EXPECT_EQ(TrendPercent(Months(std::vector<long long>(11, 500))).unknownWhy,
              "only 11 of the last 12 months are known");
    // A first-quarter mean of zero gives no base to divide by, so the trend is unknown instead of
    // infinite.
    EXPECT_EQ(TrendPercent(Months({0, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5})).unknownWhy,
              "the first 3 of the 12 months had no searches");
}

// Positive values get a plus sign, zero gets none, and a space always comes before the percent
// sign.
TEST(Trend, TextTable) {
    const std::pair<long long, const char*> cases[] = {{35, "+35 %"},    {-12, "-12 %"},
                                                       {0, "0 %"},       {1, "+1 %"},
                                                       {-100, "-100 %"}, {2500, "+2500 %"}};
    for (const auto& [percent, text] : cases)
        EXPECT_EQ(TrendText(percent), text);
}

// ratioTenths is the peak month times 12 over the year's sum, rounded to tenths; seasonal depends
// on the unrounded ratio reaching 1.5, which is why justBelow can show 15 and still not be
// seasonal.
TEST(Season, RuleTable) {
    struct Case {
        const char* name;
        std::vector<long long> searches; // Jan to Dec 2026
        std::optional<YearMonth> peak;
        long long ratioTenths;
        bool seasonal;
        const char* text;
    };
    std::vector<long long> december(12, 100);
    december[11] = 275; // 275 * 12 / 1375: 2.4 times the mean
    std::vector<long long> exactlyOneAndAHalf(12, 70);
    exactlyOneAndAHalf[6] = 110; // 110 * 12 / 880: 1.5 times
    std::vector<long long> justBelow(12, 70);
    justBelow[6] = 109; // 1.488 times: shown as 1.5 but no season
    // The sum is 10*10+100+100=300, so each peak is 100*12/300=4.0 times the mean; the later one,
    // September, is reported.
    std::vector<long long> twoPeaks(12, 10);
    twoPeaks[2] = twoPeaks[8] = 100;
    // In the flat row every month ties, so the later-peak rule picks December at a ratio of
    // exactly 1.0.
    const Case cases[] = {
        {"a December peak", december, YearMonth{2026, 12}, 24, true, "Dec, 2.4x"},
        {"exactly 1.5 times", exactlyOneAndAHalf, YearMonth{2026, 7}, 15, true, "Jul, 1.5x"},
        {"just below 1.5 times", justBelow, YearMonth{2026, 7}, 15, false, ""},
        {"flat", std::vector<long long>(12, 40), YearMonth{2026, 12}, 10, false, ""},
        {"two equal peaks: the later", twoPeaks, YearMonth{2026, 9}, 40, true, "Sep, 4.0x"},
        {"no searches at all", std::vector<long long>(12, 0), std::nullopt, 0, false, ""},
        {"nine months", std::vector<long long>(9, 40), std::nullopt, 0, false, ""},
    };
    // No season is reported for an all-zero year, where there is no mean, or for fewer than twelve
    // months.
    for (const Case& c : cases) {
        const Known<Season> season = SeasonOf(Months(c.searches));
        ASSERT_EQ(season.value.has_value(), c.peak.has_value()) << c.name;
        EXPECT_EQ(season.unknownWhy.empty(), c.peak.has_value()) << c.name;
        if (!season.value)
            continue;
        EXPECT_EQ(season.value->peak, *c.peak) << c.name;
        EXPECT_EQ(season.value->ratioTenths, c.ratioTenths) << c.name;
        EXPECT_EQ(season.value->seasonal, c.seasonal) << c.name;
        // text() is empty unless the season counts as seasonal, even though peak and ratio are
        // still set.
        EXPECT_EQ(season.value->text(), c.text) << c.name;
    }
}

// learn guitar: the first three months average (1600+2900+2400)/3=2300 and the last three
// (2400+2900+3600)/3≈2967, so +29; the peak is 3600*12/29200≈1.48, just under the 1.5 needed for a
// season.
TEST(SignalsFromMonths, ProviderFixtures) {
    // learn guitar online: +29 % over the year, its November peak 1.48 times the mean.
    const MonthlySearches labs =
        ReadLabsMonthlySearches(Item(Fixture("labs-keyword-suggestions.json"), 0));
    EXPECT_EQ(TrendPercent(labs).value, 29);
    ASSERT_TRUE(SeasonOf(labs).value);
    EXPECT_FALSE(SeasonOf(labs).value->seasonal);
    // guitar strings: a December peak, and a quarter less at the end than at the start.
    const MonthlySearches strings = ReadDataForSeoAdsMonthlySearches(
        Fixture("dataforseo-ads-search-volume.json")["tasks"][0]["result"][0].toObject());
    // guitar strings: the first quarter averages (14800+6600+5400)/3≈8933 and the last
    // (5400+6600+8100)/3=6700, a ratio of 0.75, so -25.
    EXPECT_EQ(TrendPercent(strings).value, -25);
    ASSERT_TRUE(SeasonOf(strings).value);
    // The December peak is the first month of the window, Dec 2025: 14800*12/79300≈2.24 rounds to
    // 2.2.
    EXPECT_EQ(SeasonOf(strings).value->text(), "Dec, 2.2x");
}

// Matching is case-insensitive on whole words, and phrases must appear in their own order; where a
// term has words of several kinds, transactional words win over commercial and informational ones.
TEST(Intent, GuessedFromTheTermsWords) {
    struct Case {
        const char* term;
        std::optional<SearchIntent> intent;
    };
    using enum SearchIntent;
    const Case cases[] = {
        {"how to learn guitar", Informational},
        {"guitar chord ideas", Informational},
        {"ukulele tutorial", Informational},
        {"best guitar for beginners", Commercial},
        {"Fender vs Gibson", Commercial},
        {"top 10 guitar amps", Commercial},
        {"compare guitar strings", Commercial},
        {"buy guitar online", Transactional},
        {"used guitar for sale", Transactional},
        {"guitar coupon", Transactional},
        {"cheap guitar review", Transactional}, // buying beats comparing
        {"how to buy a guitar", Transactional},
        {"Fender Login", Navigational},
        {"fender official website", Navigational},
        {"GUITAR PRICE", Transactional},
        {"guitar", std::nullopt},
        {"bestguitar", std::nullopt}, // whole words only
        {"forsale guitar", std::nullopt},
        {"sale for guitar", std::nullopt}, // a phrase's words in its order
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const Known<IntentReading> intent = GuessIntent(c.term);
        // Every reading, known or not, names the term's words as its source.
        EXPECT_EQ(intent.source, "term words") << c.term;
        ASSERT_EQ(intent.value.has_value(), c.intent.has_value()) << c.term;
        if (intent.value) {
            EXPECT_EQ(intent.value->intent, *c.intent) << c.term;
            // An intent taken from words is always marked as guessed, as opposed to one a provider
            // reports.
            EXPECT_TRUE(intent.value->guessed) << c.term;
        } else {
            EXPECT_FALSE(intent.unknownWhy.empty()) << c.term;
        }
    }
}

// Items 0 to 3 cover commercial, a null search_intent_info, informational and a missing field; a
// main_intent outside the four known names reads as no intent.
TEST(Intent, DataForSeoLabsMainIntent) {
    const QJsonObject answer = Fixture("labs-keyword-suggestions.json");
    EXPECT_EQ(ReadLabsIntent(Item(answer, 0)), SearchIntent::Commercial);
    EXPECT_EQ(ReadLabsIntent(Item(answer, 1)), std::nullopt); // search_intent_info null
    EXPECT_EQ(ReadLabsIntent(Item(answer, 2)), SearchIntent::Informational);
    EXPECT_EQ(ReadLabsIntent(Item(answer, 3)), std::nullopt); // absent
    EXPECT_EQ(
        ReadLabsIntent(QJsonObject{{"search_intent_info", QJsonObject{{"main_intent", "local"}}}}),
        std::nullopt);
    // IntentName and IntentFromName must round-trip for each of the four intents, so a name stored
    // as text reads back as the same intent.
    for (SearchIntent intent : {SearchIntent::Informational, SearchIntent::Commercial,
                                SearchIntent::Transactional, SearchIntent::Navigational})
        EXPECT_EQ(IntentFromName(IntentName(intent)), intent);
}

// A term asks when its first word is a question word, ignoring case, leading spaces and
// punctuation right after the word; the word must be whole, so "whatever", "canned" and "isle" do
// not count, and a question word later in the term does not count.
TEST(Questions, TermsThatAsk) {
    const std::pair<const char*, bool> cases[] = {
        {"how to tune a guitar", true},
        {"How long does it take", true},
        {"what is a capo", true},
        {"why do strings buzz", true},
        {"when to change strings", true},
        {"where to buy a guitar", true},
        {"who invented the guitar", true},
        {"which guitar to buy", true},
        {"can you learn guitar at 50", true},
        {"does a guitar need a case", true},
        {"is vinyl worth it", true},
        {"are guitar lessons worth it", true},
        {"Should I learn guitar", true},
        {"  what? capo", true},
        {"guitar how to", false},
        {"whatever guitar", false},
        {"canned food", false},
        {"isle of man", false},
        {"", false},
    };
    for (const auto& [term, asks] : cases)
        EXPECT_EQ(IsQuestionTerm(term), asks) << term;
}
