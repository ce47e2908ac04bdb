// The signals made from search-results answers (the top ten and its weak spots, "People also
// ask"), the weak-spot list files, and a term's signals gathered and kept as JSON.
#include "SignalFixtures.h"
#include "signals/ProviderMonths.h"
#include "signals/SerpResults.h"
#include "signals/TermSignalsJson.h"
#include "signals/WeakSpotList.h"
#include "signals/WeakSpots.h"

#include "Market.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace market;
using signal_test::Fixture;
using signal_test::Months;

namespace {

// Collects each result's position in list order, so a test can compare a whole ranking with one
// vector.
std::vector<int> Positions(const std::vector<OrganicResult>& results) {
    std::vector<int> out;
    for (const OrganicResult& result : results)
        out.push_back(result.position);
    return out;
}

// Works like Positions but for the domain field. The SerpApi reader fills that field from the host
// of each link, as PositionsMissingOrBeyondAnyPage shows.
std::vector<std::string> Domains(const std::vector<OrganicResult>& results) {
    std::vector<std::string> out;
    for (const OrganicResult& result : results)
        out.push_back(result.domain);
    return out;
}

// Writes the text byte for byte into the temporary directory and returns the full path. Binary
// mode keeps line endings as given. The stream is a temporary, so it is closed and flushed before
// the path is returned, and the file can be read at once.
std::string WriteFile(const QTemporaryDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

// Reads a whole DataForSEO answer, from tasks down to items, out of a fixture. The expected values
// below are the ones that fixture holds, so changing the fixture means changing these lists.
TEST(SerpResults, DataForSeoOrganicItemsAmongOthers) {
    const SerpReading reading = ReadDataForSeoSerpAnswer(Fixture("dataforseo-serp-advanced.json"));
    EXPECT_TRUE(reading.listsResults);
    // The featured snippet, the video and the "People also ask" block are no organic results;
    // the one organic item that names no page is passed over; rank_group orders them.
    EXPECT_EQ(Positions(reading.topTen), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Domains(reading.topTen),
              (std::vector<std::string>{"www.reddit.com", "www.justinguitar.com",
                                        "forums.guitarnoise.com", "music.stackexchange.com",
                                        "www.musicradar.com", "www.ultimate-guitar.com"}));
    EXPECT_EQ(reading.topTen[0].url, "https://www.reddit.com/r/Guitar/comments/abc/best_way/");
    EXPECT_EQ(reading.topTen[0].title, "Best way to learn guitar as an adult? : r/Guitar");
    // The fifth result has a null title in the answer. The reader gives an empty string instead of
    // failing or dropping the result.
    EXPECT_EQ(reading.topTen[4].title, ""); // null title
    // Each question once, a null one left out.
    EXPECT_EQ(reading.questions,
              (std::vector<std::string>{"Can I teach myself guitar?",
                                        "How long does it take to learn guitar?"}));
}

// Ten organic results fill the whole top ten, numbered 1 to 10, and two questions are kept.
TEST(SerpResults, SerpApiOrganicResultsAndRelatedQuestions) {
    const SerpReading reading = ReadSerpApiAnswer(Fixture("serpapi-search.json"));
    EXPECT_TRUE(reading.listsResults);
    EXPECT_EQ(Positions(reading.topTen), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(reading.topTen[1].domain, "www.quora.com");
    EXPECT_EQ(reading.topTen[9].url, "https://www.site10.com/threads/5");
    EXPECT_EQ(reading.questions, (std::vector<std::string>{"Can I teach myself guitar?",
                                                           "Is 30 too old to learn guitar?"}));
}

// Each of these positions falls back to one more than the result before it: the largest int, a
// missing key, the text "3" and -1. The four entries therefore read 1, 2, 3, 4.
TEST(SerpResults, PositionsMissingOrBeyondAnyPage) {
    // Such results take the place after the one before them, as the answer lists them.
    const QJsonArray results = {
        QJsonObject{{"position", 2147483647}, {"link", "https://a.example/"}},
        QJsonObject{{"link", "https://b.example/"}},
        QJsonObject{{"position", "3"}, {"link", "https://c.example/"}},
        QJsonObject{{"position", -1}, {"link", "https://d.example/"}}};
    // Only organic_results is given; no other key is needed to get a reading.
    const SerpReading reading = ReadSerpApiAnswer(QJsonObject{{"organic_results", results}});
    // With no domain field present, each domain is taken from the host of the link.
    EXPECT_EQ(Positions(reading.topTen), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Domains(reading.topTen),
              (std::vector<std::string>{"a.example", "b.example", "c.example", "d.example"}));
}

// listsResults says whether the answer held a results list at all, separately from whether any
// entry in it was kept. GatherSignals later gives a different reason for each of the two cases
// (see AnswersThatHoldLessThanTheirShape).
TEST(SerpResults, AnswersWithoutAResultsList) {
    struct Case {
        const char* name;
        SerpReading reading;
        bool listsResults;
    };
    // A DataForSEO items array holding only a video counts as a list (true) yet yields no organic
    // result. A null items field counts as no list (false). ReadDataForSeoSerpResult reads one
    // result object, while ReadDataForSeoSerpAnswer starts from the whole answer with its tasks.
    const Case cases[] = {
        {"DataForSEO, items null",
         ReadDataForSeoSerpResult(QJsonObject{{"items", QJsonValue::Null}}), false},
        {"DataForSEO, result null",
         ReadDataForSeoSerpAnswer(
             QJsonObject{{"tasks", QJsonArray{QJsonObject{{"result", QJsonValue::Null}}}}}),
         false},
        {"DataForSEO, no tasks", ReadDataForSeoSerpAnswer(QJsonObject{}), false},
        {"DataForSEO, only other items",
         ReadDataForSeoSerpResult(QJsonObject{
             {"items", QJsonArray{QJsonObject{{"type", "video"}, {"url", "https://a.com/"}}}}}),
         true},
        {"SerpApi, no organic_results", ReadSerpApiAnswer(QJsonObject{{"error", "x"}}), false},
        {"SerpApi, organic_results empty",
         ReadSerpApiAnswer(QJsonObject{{"organic_results", QJsonArray{}}}), true},
        {"SerpApi, entries that are not objects",
         ReadSerpApiAnswer(QJsonObject{{"organic_results", QJsonArray{1, "x", QJsonValue::Null}}}),
         true},
    };
    // Every case, whether it lists results or not, must leave topTen and questions empty. The case
    // name is streamed so a failure says which one broke.
    for (const Case& c : cases) {
        EXPECT_EQ(c.reading.listsResults, c.listsResults) << c.name;
        EXPECT_TRUE(c.reading.topTen.empty()) << c.name;
        EXPECT_TRUE(c.reading.questions.empty()) << c.name;
    }
}

// addText takes the text and a name for its source and returns the problems found; an empty vector
// means every line was accepted. Everything after "#" is dropped, whether it fills the line or
// follows a pattern, and blank lines add nothing.
TEST(WeakSpotList, PatternForms) {
    WeakSpotList list;
    ASSERT_TRUE(list.addText("# comment\n"
                             "Reddit.com   # a comment after a pattern\n"
                             "*.stackexchange.com\n"
                             "forum.\n"
                             "/threads/\n"
                             "/forum/\n"
                             "facebook.com/groups/\n"
                             "\n",
                             "test-list")
                    .empty());
    // The eight lines give six patterns, because the comment line and the empty line add none.
    EXPECT_EQ(list.size(), 6u);
    struct Case {
        const char* domain;
        const char* url;
        bool weak;
    };
    // Read together, the cases show the pattern forms. A bare domain matches itself and any
    // subdomain, ignoring case, but not a longer name that merely ends or begins with it. "*."
    // also matches the bare domain. A pattern ending in "." matches hosts that literally begin
    // with it. A pattern starting with "/" matches a whole path segment. A host with a path needs
    // both to match. An empty domain makes the host come from the URL.
    const Case cases[] = {
        {"reddit.com", "", true},
        {"www.reddit.com", "https://www.reddit.com/r/x", true},
        {"", "https://old.reddit.com/r/x", true}, // the host of the address
        {"", "https://OLD.Reddit.COM/r/x", true},
        {"notreddit.com", "https://notreddit.com/", false},
        {"reddit.com.example.org", "", false},
        {"music.stackexchange.com", "", true},
        {"stackexchange.com", "", true},
        {"forum.example.org", "", true},
        {"www.forum.example.org", "", false}, // begins so, literally
        {"forumula.com", "", false},
        {"", "https://example.com/threads/123-title", true},
        {"", "https://example.com/Threads/123", true},
        {"", "https://example.com/forum", true}, // a path is read with a "/" after it
        {"", "https://example.com/forums/x", false},
        {"", "https://example.com/?q=/forum/", false}, // the query is no part of the path
        {"www.facebook.com", "https://www.facebook.com/groups/guitar", true},
        {"www.facebook.com", "https://www.facebook.com/fender", false},
        {"", "", false},
        {"", "not an address", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.matches(c.domain, c.url), c.weak) << c.domain << " " << c.url;
}

// A bad line is reported and skipped, not fatal: the rest of the text is still read and its good
// patterns are added.
TEST(WeakSpotList, BadLinesAreReportedWithFileAndLine) {
    WeakSpotList list;
    const std::vector<ListProblem> problems = list.addText("reddit.com\n"
                                                           "quora.com stackoverflow.com\n"
                                                           "https://www.reddit.com/\n"
                                                           "/\n"
                                                           "reddit\n"
                                                           "-bad-.com\n"
                                                           "ex ample.\n"
                                                           "..\n"
                                                           "b\xc3\xbc"
                                                           "cher.de\n"
                                                           "forums.\r\n"
                                                           "   # only a comment\n",
                                                           "my-sites.txt");
    std::vector<int> lines;
    for (const ListProblem& problem : problems) {
        EXPECT_EQ(problem.file, "my-sites.txt");
        EXPECT_FALSE(problem.reason.empty());
        lines.push_back(problem.line);
    }
    // The second to ninth lines are refused, among them two patterns on one line, a full address,
    // a bare "/", a name with no dot, a label starting with "-", a blank inside a pattern and a
    // line of dots. The tenth line ends in "\r\n" and is still accepted.
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    // The good lines are kept.
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.matches("forums.example.com", ""));
    ASSERT_FALSE(problems.empty());
    // rfind(prefix, 0) == 0 is a starts-with test: text() puts "file:line: " before the reason.
    EXPECT_EQ(problems[0].text().rfind("my-sites.txt:2: ", 0), 0u) << problems[0].text();
}

// addFile can be called several times on one list, each call adding to the shipped patterns and
// returning only its own problems.
TEST(WeakSpotList, UserFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WeakSpotList list = WeakSpotList::Shipped();
    const std::size_t shipped = list.size();
    // The file begins with three extra bytes before the first pattern. The reader must pass over
    // them, since that line still counts as a pattern and matches below.
    const std::string path =
        WriteFile(dir, "sites.txt", "\xEF\xBB\xBFguitarforum.example\nnot a pattern\n");
    const std::vector<ListProblem> problems = list.addFile(path);
    ASSERT_EQ(problems.size(), 1u);
    // The exact wording of the message is fixed here, path and line included.
    EXPECT_EQ(problems[0].text(),
              path + ":2: \"not a pattern\" holds a blank: write one pattern a line");
    EXPECT_EQ(list.size(), shipped + 1);
    EXPECT_TRUE(list.matches("www.guitarforum.example", ""));

    const std::string missing = dir.filePath("missing.txt").toStdString();
    const std::vector<ListProblem> unread = list.addFile(missing);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].line, 0);
    EXPECT_EQ(unread[0].text().rfind(missing + ": cannot be read", 0), 0u) << unread[0].text();

    // A file one byte over kMaxFileBytes is refused outright, even though every line would be a
    // comment, and the list stays unchanged.
    const std::string huge =
        WriteFile(dir, "huge.txt", std::string(WeakSpotList::kMaxFileBytes + 1, '#'));
    const std::vector<ListProblem> tooLarge = list.addFile(huge);
    ASSERT_EQ(tooLarge.size(), 1u);
    EXPECT_EQ(tooLarge[0].line, 0);
    EXPECT_EQ(list.size(), shipped + 1);
}

// Shipped fills the vector with any problems in the built-in list, and each one fails the test, so
// every shipped pattern must parse.
TEST(WeakSpotList, ShippedListCoversTheKnownSites) {
    std::vector<ListProblem> problems;
    const WeakSpotList list = WeakSpotList::Shipped(&problems);
    for (const ListProblem& problem : problems)
        ADD_FAILURE() << problem.text();
    // Only URLs are given, so matching relies on the host and path taken from them. General sites
    // must stay unmarked.
    const std::pair<const char*, bool> cases[] = {
        {"https://www.reddit.com/r/Guitar/", true},
        {"https://www.quora.com/How-do-I", true},
        {"https://music.stackexchange.com/questions/1", true},
        {"https://stackoverflow.com/questions/1", true},
        {"https://forum.example.org/", true},
        {"https://forums.example.org/", true},
        {"https://example.org/forum/topic", true},
        {"https://example.org/threads/1", true},
        {"https://example.org/community/post", true},
        {"https://www.justinguitar.com/", false},
        {"https://en.wikipedia.org/wiki/Guitar", false},
        {"https://www.fender.com/en-US/electric-guitars", false},
    };
    for (const auto& [url, weak] : cases)
        EXPECT_EQ(list.matches("", url), weak) << url;
}

// MarkWeakSpots returns the top ten with weakSpot and titleLacksTermWord set on each result, and
// CountWeakSpots sums up the marked list. The capitalised term still matches lowercase title
// words, so the word check ignores case.
TEST(WeakSpots, TopTenOfEachProviderMarked) {
    const WeakSpotList list = WeakSpotList::Shipped();
    struct Case {
        const char* name;
        SerpReading reading;
        std::vector<bool> weak;
        std::vector<bool> lacking;
        const char* text;
        int titlesLacking;
    };
    // "4/6" is weak spots over results listed: the four true flags over six DataForSEO results,
    // not over ten. The SerpApi case has five true flags among ten, hence "5/10".
    const Case cases[] = {
        {"DataForSEO: reddit, a forums. host, stackexchange and a /forum/ path",
         ReadDataForSeoSerpAnswer(Fixture("dataforseo-serp-advanced.json")),
         {true, false, true, true, false, true},
         // "Learning" is not "learn"; a missing title lacks every word.
         {false, false, true, true, true, false},
         "4/6",
         3},
        {"SerpApi: quora, a community. host, viewtopic.php, stackoverflow and /threads/",
         ReadSerpApiAnswer(Fixture("serpapi-search.json")),
         {false, true, true, false, false, true, true, false, false, true},
         {false, false, false, true, false, false, false, false, false, false},
         "5/10",
         1},
    };
    for (const Case& c : cases) {
        const std::vector<OrganicResult> marked =
            MarkWeakSpots("Learn Guitar", c.reading.topTen, list);
        std::vector<bool> weak, lacking;
        for (const OrganicResult& result : marked) {
            weak.push_back(result.weakSpot);
            lacking.push_back(result.titleLacksTermWord);
        }
        EXPECT_EQ(weak, c.weak) << c.name;
        EXPECT_EQ(lacking, c.lacking) << c.name;
        // titlesLackingTermWord equals the number of true flags in the lacking vector: three for
        // DataForSEO and one for SerpApi.
        const WeakSpotCount count = CountWeakSpots(marked);
        EXPECT_EQ(count.text(), c.text) << c.name;
        EXPECT_EQ(count.titlesLackingTermWord, c.titlesLacking) << c.name;
    }
}

namespace {

// Builds one term's sources as a provider step would hand them over. Each value is wrapped in
// Known with the name of its source, and that name is carried into the JSON.
SignalSources LearnGuitarOnline() {
    // Takes the first keyword item of the first task's result, the nesting of this DataForSEO Labs
    // fixture.
    const QJsonObject item =
        Fixture("labs-keyword-suggestions.json")["tasks"][0]["result"][0]["items"][0].toObject();
    SignalSources sources;
    sources.term = "learn guitar online";
    sources.months = Known<MonthlySearches>::of(ReadLabsMonthlySearches(item), "dataforseo-labs");
    sources.providerIntent = Known<SearchIntent>::of(SearchIntent::Commercial, "dataforseo-labs");
    sources.serp =
        Known<SerpReading>::of(ReadSerpApiAnswer(Fixture("serpapi-search.json")), "serpapi");
    return sources;
}

// Sends a TermSignals through serialised JSON text and back. A parse failure is reported with its
// error and yields a default TermSignals, so the caller's equality check fails as well.
TermSignals RoundTrip(const TermSignals& signalsOfTerm) {
    // Through the text, as the cache keeps it and the socket serves it.
    const QByteArray text = QJsonDocument(TermSignalsToJson(signalsOfTerm)).toJson();
    std::string error;
    const std::optional<TermSignals> back =
        TermSignalsFromJson(QJsonDocument::fromJson(text).object(), &error);
    EXPECT_TRUE(back) << error;
    return back.value_or(TermSignals{});
}

} // namespace

// Covers the whole path: sources go through GatherSignals with the shipped list, the result
// becomes JSON, and that JSON must parse back to an equal value.
TEST(TermSignals, GatheredFromAnswersAndServedAsJson) {
    const TermSignals gathered = GatherSignals(LearnGuitarOnline(), WeakSpotList::Shipped());
    // With months, intent and a results list all known, no signal is listed as unknown.
    EXPECT_TRUE(gathered.unknownSignals().empty());
    const QJsonObject json = TermSignalsToJson(gathered);
    EXPECT_EQ(json["term"].toString(), "learn guitar online");
    EXPECT_EQ(json["monthly_searches"]["source"].toString(), "dataforseo-labs");
    EXPECT_EQ(json["monthly_searches"]["months"].toArray().size(), 12);
    EXPECT_EQ(json["monthly_searches"]["months"][0].toObject(),
              (QJsonObject{{"year", 2025}, {"month", 12}, {"searches", 1600}}));
    EXPECT_EQ(json["trend"]["text"].toString(), "+29 %");
    // The trend is worked out from the monthly figures, and it carries their source rather than
    // one of its own.
    EXPECT_EQ(json["trend"]["source"].toString(), "dataforseo-labs");
    EXPECT_EQ(json["season"]["peak_month"].toInt(), 11);
    EXPECT_FALSE(json["season"]["seasonal"].toBool());
    EXPECT_EQ(json["top_ten"]["source"].toString(), "serpapi");
    EXPECT_EQ(json["top_ten"]["text"].toString(), "5/10");
    EXPECT_EQ(json["top_ten"]["results"].toArray().size(), 10);
    // The second SerpApi result is a weak spot under the shipped list, in line with the flags in
    // TopTenOfEachProviderMarked.
    EXPECT_TRUE(json["top_ten"]["results"][1]["weak_spot"].toBool());
    EXPECT_EQ(
        json["intent"].toObject(),
        (QJsonObject{{"source", "dataforseo-labs"}, {"intent", "commercial"}, {"guessed", false}}));
    EXPECT_FALSE(json["question"]["is_question"].toBool());
    EXPECT_EQ(json["people_also_ask"]["questions"].toArray().size(), 2);
    EXPECT_EQ(json["unknown"].toArray(), QJsonArray{});
    EXPECT_EQ(RoundTrip(gathered), gathered);
}

// An unknown value carries a reason and, when given, a source; both go into the JSON in place of
// the value.
TEST(TermSignals, ATermWithoutSignalsSaysWhichAreUnknownAndWhy) {
    SignalSources sources;
    sources.term = "how to restring a ukulele";
    sources.months = Known<MonthlySearches>::unknown("the keyword file has no monthly columns",
                                                     "file: ukulele.csv");
    sources.providerIntent = Known<SearchIntent>::unknown("not given by the file");
    sources.serp =
        Known<SerpReading>::unknown("Wikipedia gives no list of web results", "wikipedia");
    const TermSignals gathered = GatherSignals(sources, WeakSpotList::Shipped());
    // Intent is missing from this list even though the provider gave none, because it falls back
    // to a guess from the term's words. The names appear in a fixed order.
    EXPECT_EQ(gathered.unknownSignals(),
              (std::vector<std::string>{"monthly_searches", "trend", "season", "top_ten",
                                        "people_also_ask"}));
    const QJsonObject json = TermSignalsToJson(gathered);
    // Trend has no value here and repeats the reason and source given for the monthly searches it
    // would come from.
    EXPECT_EQ(json["trend"].toObject(),
              (QJsonObject{{"source", "file: ukulele.csv"},
                           {"unknown", "the keyword file has no monthly columns"}}));
    EXPECT_EQ(json["top_ten"]["unknown"].toString(), "Wikipedia gives no list of web results");
    EXPECT_EQ(json["unknown"].toArray().size(), 5);
    // The provider gave no intent: the words are read, and say so.
    EXPECT_EQ(
        json["intent"].toObject(),
        (QJsonObject{{"source", "term words"}, {"intent", "informational"}, {"guessed", true}}));
    EXPECT_TRUE(json["question"]["is_question"].toBool());
    EXPECT_EQ(RoundTrip(gathered), gathered);
}

// Sources that are known but hold too little still leave signals unknown, each with a reason
// naming what the answer lacked. The source name is kept on the unknown value.
TEST(TermSignals, AnswersThatHoldLessThanTheirShape) {
    struct Case {
        const char* name;
        Known<MonthlySearches> months;
        Known<SerpReading> serp;
        const char* monthsWhy;
        const char* trendWhy;
        const char* topTenWhy;
    };
    // noList leaves listsResults false and emptyList sets it, so the two cases give the two
    // different top_ten reasons.
    SerpReading noList;
    SerpReading emptyList;
    emptyList.listsResults = true;
    const Case cases[] = {
        {"an empty month list and no results list",
         Known<MonthlySearches>::of(MonthlySearches{}, "google-ads"),
         Known<SerpReading>::of(noList, "dataforseo-serp"), "the answer holds no monthly searches",
         "the answer holds no monthly searches", "the answer holds no list of results"},
        {"nine months and an empty results list",
         Known<MonthlySearches>::of(Months(std::vector<long long>(9, 10)), "dataforseo-labs"),
         Known<SerpReading>::of(emptyList, "serpapi"), "", "only 9 of the last 12 months are known",
         "the answer lists no organic results"},
    };
    for (const Case& c : cases) {
        SignalSources sources;
        sources.term = "guitar";
        sources.months = c.months;
        sources.serp = c.serp;
        // An empty WeakSpotList matches nothing, and with no results present, weakSpots() must be
        // false.
        const TermSignals gathered = GatherSignals(sources, WeakSpotList());
        EXPECT_EQ(gathered.monthlySearches.unknownWhy, c.monthsWhy) << c.name;
        EXPECT_EQ(gathered.trendPercent.unknownWhy, c.trendWhy) << c.name;
        EXPECT_EQ(gathered.topTen.unknownWhy, c.topTenWhy) << c.name;
        EXPECT_EQ(gathered.topTen.source, c.serp.source) << c.name;
        EXPECT_FALSE(gathered.weakSpots()) << c.name;
        // People also ask still holds a value with no questions, even when the reading lists no
        // results at all.
        EXPECT_TRUE(gathered.peopleAlsoAsk.value) << c.name;
        EXPECT_EQ(RoundTrip(gathered), gathered) << c.name;
    }
}

// The counts sit at and just below Market::kMaxCount, next to one larger literal. derive() runs
// first, so whatever it computes from them is compared after the round trip too.
TEST(TermSignals, JsonKeepsFiguresNearTheLargestWholeNumber) {
    TermSignals signalsOfTerm;
    signalsOfTerm.term = "a";
    signalsOfTerm.monthlySearches = Known<MonthlySearches>::of(
        Months({Market::kMaxCount, Market::kMaxCount - 1, 9007199254740993LL}), "test");
    signalsOfTerm.derive();
    EXPECT_EQ(RoundTrip(signalsOfTerm), signalsOfTerm);
}

// A term with no sources at all still gathers and serialises. TermSignalsListToJson puts the terms
// under "terms" in the order given.
TEST(TermSignals, ManyTermsAtOnce) {
    SignalSources other;
    other.term = "guitar";
    const std::vector<TermSignals> terms = {GatherSignals(LearnGuitarOnline(), WeakSpotList()),
                                            GatherSignals(other, WeakSpotList())};
    const QJsonArray list = TermSignalsListToJson(terms)["terms"].toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]["term"].toString(), "learn guitar online");
    EXPECT_EQ(list[1]["term"].toString(), "guitar");
}

// Each case is the valid JSON of LearnGuitarOnline with one key replaced or removed.
// TermSignalsFromJson must return nothing and fill the error for each.
TEST(TermSignals, JsonThatIsNoSignalsFormIsRefusedWithAReason) {
    const QJsonObject good =
        TermSignalsToJson(GatherSignals(LearnGuitarOnline(), WeakSpotList::Shipped()));
    // Copies good and overwrites one key. The new object replaces the whole signal, not one field
    // inside it.
    auto with = [&good](const char* key, const QJsonValue& value) {
        QJsonObject changed = good;
        changed[key] = value;
        return changed;
    };
    // Eleven entries, one more than a top ten holds, made by repeating the first valid result so
    // that only the count is wrong.
    QJsonArray elevenResults = good["top_ten"]["results"].toArray();
    elevenResults.append(elevenResults[0]);
    struct Case {
        const char* name;
        QJsonObject json;
    };
    const Case cases[] = {
        {"empty", QJsonObject{}},
        {"no term", with("term", QJsonValue::Null)},
        {"a month without searches",
         with("monthly_searches",
              QJsonObject{{"months", QJsonArray{QJsonObject{{"year", 2026}, {"month", 1}}}}})},
        {"an impossible month",
         with("monthly_searches",
              QJsonObject{{"months", QJsonArray{QJsonObject{
                                         {"year", 2026}, {"month", 13}, {"searches", 1}}}}})},
        {"months not a list", with("monthly_searches", QJsonObject{{"months", "many"}})},
        {"eleven results", with("top_ten", QJsonObject{{"results", elevenResults}})},
        {"a result without a title",
         with("top_ten", QJsonObject{{"results", QJsonArray{QJsonObject{{"position", 1}}}}})},
        {"an intent not known", with("intent", QJsonObject{{"intent", "local"}, {"guessed", true}})},
        {"a source that is no text",
         with("intent", QJsonObject{{"source", 5}, {"unknown", "x"}})},
        {"a question that is no text",
         with("people_also_ask", QJsonObject{{"questions", QJsonArray{1}}})},
        {"a signal missing", [&good] {
             // Runs as an immediately invoked lambda, because with() can only set a key, not
             // remove one.
             QJsonObject changed = good;
             changed.remove("people_also_ask");
             return changed;
         }()},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(TermSignalsFromJson(c.json, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // The unchanged object must still parse, which ties each failure above to its own change. The
    // error pointer may be left out.
    EXPECT_TRUE(TermSignalsFromJson(good));
}
