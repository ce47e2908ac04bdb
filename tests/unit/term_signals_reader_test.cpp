// The program's reading of the data service's signals: the service's own JSON form read back
// field for field, odd answers (missing, null, wrong shapes, lists too long, months out of
// order) as unknown signals with a reason, and a list whose entries keep their places.

#include "dataservice/TermSignalsReader.h"

#include "signals/TermSignals.h"
#include "signals/TermSignalsJson.h"
#include "signals/Trend.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Builds a complete record shaped like the service's output, so a single round trip can exercise
// every field. derive() has to run last because the test compares the reader's trend and season
// against the trendPercent and season values that derive() fills in on this record.
market::TermSignals ServiceSignals() {
    market::TermSignals s;
    s.term = "learn guitar";
    std::vector<market::MonthCount> months;
    for (int month = 1; month <= 12; ++month)
        months.push_back({{2025, month}, month == 12 ? 2400 : 100 * month});
    s.monthlySearches = market::Known<market::MonthlySearches>::of(
        market::MonthlySearches::FromEntries(months), "DataForSEO Labs");
    s.topTen = market::Known<std::vector<market::OrganicResult>>::of(
        {{1, "www.reddit.com", "https://www.reddit.com/r/x", "Learn guitar?", true, false},
         {2, "example.com", "https://example.com/", "Chords", false, true}},
        "SerpApi");
    s.intent = market::Known<market::IntentReading>::of({market::SearchIntent::Commercial, true},
                                                        "term words");
    s.peopleAlsoAsk = market::Known<std::vector<std::string>>::of({"Is guitar hard?"}, "SerpApi");
    s.derive();
    return s;
}

// Malformed JSON gives a null QJsonDocument, and its object() is empty. Bad input therefore
// reaches the reader as an object with no term, not as a crash.
QJsonObject ParsedObject(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// What the service writes, the program reads: every value, every source, every reason.
TEST(TermSignalsReader, ReadsTheServicesOwnForm) {
    const market::TermSignals sent = ServiceSignals();
    // Writes with the service's own serializer and reads with the program's reader. Any field name
    // the two disagree on shows up as a mismatch below.
    const std::optional<TermSignalsData> read = ReadTermSignals(market::TermSignalsToJson(sent));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->term, QStringLiteral("learn guitar"));
    ASSERT_TRUE(read->months.known());
    ASSERT_EQ(read->months.value->size(), 12u);
    EXPECT_EQ(read->months.value->back().searches, 2400);
    EXPECT_EQ(read->months.source, QStringLiteral("DataForSEO Labs"));
    ASSERT_TRUE(read->trend.known());
    // Trend values are compared with what the sender derived, not with hand-computed numbers. A
    // change to the trend formula therefore doesn't break this test, but a lost or renamed field
    // does.
    EXPECT_EQ(read->trend.value->percent, *sent.trendPercent.value);
    EXPECT_EQ(read->trend.value->text.toStdString(), market::TrendText(*sent.trendPercent.value));
    ASSERT_TRUE(read->season.known());
    EXPECT_EQ(read->season.value->text.toStdString(), sent.season.value->text());
    EXPECT_EQ(read->season.value->month, 12);
    ASSERT_TRUE(read->topTen.known());
    // Two results with one weak spot read as "1/2". The single weak result in the short-list test
    // reads as "1/1".
    EXPECT_EQ(read->topTen.value->text, QStringLiteral("1/2"));
    EXPECT_TRUE(read->topTen.value->results[0].weakSpot);
    EXPECT_TRUE(read->topTen.value->results[1].titleLacksTermWord);
    ASSERT_TRUE(read->intent.known());
    EXPECT_EQ(read->intent.value->intent, QStringLiteral("commercial"));
    EXPECT_TRUE(read->intent.value->guessed);
    ASSERT_TRUE(read->question.known());
    EXPECT_FALSE(*read->question.value);
    EXPECT_EQ(*read->peopleAlsoAsk.value, QStringList{"Is guitar hard?"});
    // The service gives no difficulty in its form yet: unknown, never 0.
    EXPECT_FALSE(read->difficulty.known());
}

// Nothing is known about this term, yet the record must still read, carrying the sender's reasons
// through.
TEST(TermSignalsReader, UnknownSignalsKeepTheServicesReason) {
    market::TermSignals sent;
    sent.term = "harp";
    sent.monthlySearches = market::Known<market::MonthlySearches>::unknown("not looked up yet");
    sent.topTen = market::Known<std::vector<market::OrganicResult>>::unknown(
        "the Supply source gives no results list", "Wikipedia");
    sent.derive();
    const std::optional<TermSignalsData> read = ReadTermSignals(market::TermSignalsToJson(sent));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->months.known());
    EXPECT_EQ(read->months.unknownWhy, QStringLiteral("not looked up yet"));
    EXPECT_FALSE(read->trend.known());
    // The trend is never sent directly here: derive() produces it from unknown months. So only a
    // non-empty reason is required, not exact wording.
    EXPECT_FALSE(read->trend.unknownWhy.isEmpty());
    EXPECT_EQ(read->topTen.unknownWhy, QStringLiteral("the Supply source gives no results list"));
    EXPECT_EQ(read->topTen.source, QStringLiteral("Wikipedia"));
}

// A part of the wrong shape is unknown with a reason; the term's other parts still read.
TEST(TermSignalsReader, OddPartsAreUnknownAndTheRestStillReads) {
    // Each case spoils only monthly_searches and keeps a valid trend. The trend must still read as
    // 5 percent, which shows the reader takes the sent trend as given and doesn't recompute it
    // from the months it rejected.
    const char* const cases[][2] = {
        {"months missing", R"({"term":"t","trend":{"percent":5,"text":"+5 %"}})"},
        {"months null",
         R"({"term":"t","monthly_searches":null,"trend":{"percent":5,"text":"+5 %"}})"},
        {"months out of order",
         R"({"term":"t","monthly_searches":{"months":[{"year":2025,"month":5,"searches":1},{"year":2025,"month":4,"searches":1}]},"trend":{"percent":5,"text":"+5 %"}})"},
        {"a month twice",
         R"({"term":"t","monthly_searches":{"months":[{"year":2025,"month":5,"searches":1},{"year":2025,"month":5,"searches":2}]},"trend":{"percent":5,"text":"+5 %"}})"},
        {"month 13",
         R"({"term":"t","monthly_searches":{"months":[{"year":2025,"month":13,"searches":1}]},"trend":{"percent":5,"text":"+5 %"}})"},
        {"negative searches",
         R"({"term":"t","monthly_searches":{"months":[{"year":2025,"month":1,"searches":-1}]},"trend":{"percent":5,"text":"+5 %"}})"},
        {"months not a list",
         R"({"term":"t","monthly_searches":{"months":"many"},"trend":{"percent":5,"text":"+5 %"}})"},
    };
    for (const auto& [name, json] : cases) {
        const std::optional<TermSignalsData> read = ReadTermSignals(ParsedObject(json));
        ASSERT_TRUE(read) << name;
        EXPECT_FALSE(read->months.known()) << name;
        EXPECT_FALSE(read->months.unknownWhy.isEmpty()) << name;
        ASSERT_TRUE(read->trend.known()) << name;
        EXPECT_EQ(read->trend.value->percent, 5) << name;
    }
}

// Eleven results is one more than the ten allowed, so the whole list is unknown rather than cut
// short.
TEST(TermSignalsReader, TopTenBeyondTenOrWithAnOddResultIsUnknown) {
    QJsonArray eleven;
    for (int i = 1; i <= 11; ++i)
        eleven.append(QJsonObject{{"position", i}, {"domain", "d"}, {"url", "u"}, {"title", "t"}});
    const QJsonObject tooMany{{"term", "t"}, {"top_ten", QJsonObject{{"results", eleven}}}};
    EXPECT_FALSE(ReadTermSignals(tooMany)->topTen.known());
    // A single result missing its title makes the whole list unknown, not just that entry.
    const QJsonObject noTitle = ParsedObject(
        R"({"term":"t","top_ten":{"results":[{"position":1,"domain":"d","url":"u"}]}})");
    EXPECT_FALSE(ReadTermSignals(noTitle)->topTen.known());
    const QJsonObject shortList = ParsedObject(
        R"({"term":"t","top_ten":{"results":[{"position":1,"domain":"d","url":"u","title":"x","weak_spot":true}]}})");
    ASSERT_TRUE(ReadTermSignals(shortList)->topTen.known());
    EXPECT_EQ(ReadTermSignals(shortList)->topTen.value->text, QStringLiteral("1/1"));
}

// A missing term, an empty string and a number all give no record at all. This differs from a bad
// part, which only makes that part unknown.
TEST(TermSignalsReader, AnObjectWithoutATermIsNoTermsSignals) {
    for (const char* json : {R"({})", R"({"term":""})", R"({"term":5})"})
        EXPECT_FALSE(ReadTermSignals(ParsedObject(json))) << json;
}

// The middle entry has no term. It still takes a slot with an empty term and unknown signals, so
// index i always matches the i-th entry sent.
TEST(TermSignalsReader, ListEntriesKeepTheirPlaces) {
    const std::optional<std::vector<TermSignalsData>> list =
        ReadTermSignalsList(R"({"terms":[{"term":"a"},{"nothing":1},{"term":"c"}]})");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].term, QStringLiteral("a"));
    EXPECT_TRUE((*list)[1].term.isEmpty());
    EXPECT_FALSE((*list)[1].trend.unknownWhy.isEmpty());
    EXPECT_EQ((*list)[2].term, QStringLiteral("c"));

    // Text that isn't JSON, a terms value that isn't a list, a bare top-level array and an empty
    // body each fail the whole read. Each case must also set an error message for the caller.
    for (const QByteArray& body :
         {QByteArray("not json"), QByteArray(R"({"terms":5})"), QByteArray("[]"), QByteArray()}) {
        QString error;
        EXPECT_FALSE(ReadTermSignalsList(body, &error)) << body.constData();
        EXPECT_FALSE(error.isEmpty()) << body.constData();
    }
}
