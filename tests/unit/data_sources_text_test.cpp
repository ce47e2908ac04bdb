/*
 * Checks how DataSourcesTextFor turns a data service's status reply into the one-line label the
 * window shows, with its visibility, its text, the sources kept beside it and whether that text
 * names sources. Each case builds a reply with Answer, or uses a default ServiceReply for no
 * answer, and compares the result. The JSON bodies are pieced together from shared fragments, such
 * as a clean last run and the list of files, so one object is closed by the final brace each case
 * appends. The cases show missing files, a reached cap or a failing provider taking the place of
 * the named sources. The month's spending is appended only while the sources in use have a price.
 */
#include "dataservice/DataSourcesText.h"

#include <gtest/gtest.h>

namespace {

// Builds a reply that arrived, with the given HTTP status and body; the trailing braces leave the
// last field empty.
ServiceReply Answer(long status, const QByteArray& body) {
    return {true, status, body, {}};
}

// Each case gives a reply and the visibility and text it must produce. An unreadable answer,
// whether an unknown page or non-JSON text, hides the label rather than showing an error.
TEST(DataSourcesTextTest, FromTheServicesStatus) {
    struct Case {
        const char* what;
        ServiceReply reply;
        bool visible;
        QString text;
    };
    // A last run with no cap reached, no terms left uncounted and no failing provider. It is a
    // bare member without braces, so the label comes from the sources alone.
    const QByteArray clean =
        R"("last_run":{"cap_reached":"","terms_without_count":0,"failing":[]})";
    // The service lists every file of the configuration, each with its report or its error.
    const QByteArray fileRead =
        R"("files":[{"path":"/home/u/kw.csv","kind":"keywords","report":"5 terms","error":""}],)";
    // Files listed as none: sources that rest on files have nothing to answer with.
    const QByteArray noFiles = R"("files":[],)";
    // Only the file name, kw.csv, reaches the label, not its directory.
    const QByteArray fileGone =
        R"("files":[{"path":"/home/u/old/kw.csv","kind":"keywords","report":"",)"
        R"("error":"/home/u/old/kw.csv: cannot be opened: No such file or directory"}],)";
    // Opens the object and names the files source on both the demand and the supply side. The
    // expected text still names it once.
    const QByteArray filesOnly =
        R"({"synthetic":false,"demand":[{"id":"files","label":"Your keyword files"}],)"
        R"("supply":[{"id":"files","label":"Your keyword files"}],)";
    // Same as filesOnly but with a second supply source. When the files drop out, that source is
    // left to be named.
    const QByteArray filesThenSerpApi =
        R"({"synthetic":false,"demand":[{"id":"files","label":"Your keyword files"}],)"
        R"("supply":[{"id":"files","label":"Your keyword files"},{"id":"serpapi","label":"SerpApi"}],)";
    const Case cases[] = {
        {"no answer at all", ServiceReply{}, true, "No data service: see Data sources"},
        {"a service that knows no status", Answer(404, "<html>No such page here.</html>"), false,
         ""},
        {"an answer that is not JSON", Answer(200, "<html>"), false, ""},
        {"the demo market",
         Answer(200, R"({"synthetic":true,"demand":[],"supply":[],)" + clean + "}"), true,
         "Demo data (synthetic)"},
        {"providers",
         Answer(200, R"({"synthetic":false,"demand":[{"id":"dataforseo","label":"DataForSEO"}],)"
                     R"("supply":[{"id":"wikipedia","label":"Wikipedia articles"}],)" +
                         clean + "}"),
         true, QStringLiteral("Data: DataForSEO \u00b7 Wikipedia articles")},
        {"the user's files on both sides, named once",
         Answer(200, filesOnly + fileRead + clean + "}"), true, "Data: your keyword files"},
        // Only what can answer is named: files listed but none read are no source.
        {"the last file removed", Answer(200, filesThenSerpApi + noFiles + clean + "}"), true,
         "Data: SerpApi"},
        {"the files alone, none left", Answer(200, filesOnly + noFiles + clean + "}"), true,
         "No data sources: see Data sources"},
        {"a keyword file moved away", Answer(200, filesThenSerpApi + fileGone + clean + "}"), true,
         "Keyword file missing: kw.csv"},
        {"two keyword files gone, one still read",
         Answer(200, filesOnly +
                         R"("files":[{"path":"/a/one.csv","kind":"keywords","error":"gone"},)"
                         R"({"path":"/b/two.csv","kind":"keywords","error":""},)"
                         R"({"path":"/c/three.xlsx","kind":"keywords","error":"gone"}],)" +
                         clean + "}"),
         true, "Keyword files missing: one.csv, three.xlsx"},
        {"the demo market named on both sides",
         Answer(200, R"j({"synthetic":true,"demand":[{"id":"synthetic"}],)j"
                     R"j("supply":[{"id":"synthetic","label":"Demo market (synthetic)"}],)j" +
                         clean + "}"),
         true, "Demo data (synthetic)"},
        {"the user's searches beside synthetic page counts, both named",
         Answer(200,
                R"j({"synthetic":true,"demand":[{"id":"files","label":"Your keyword files"}],)j"
                R"j("supply":[{"id":"files","label":"Your keyword files"},)j"
                R"j({"id":"synthetic","label":"Demo market (synthetic)"}],)j" +
                    fileRead + clean + "}"),
         true, QStringLiteral("Data: your keyword files \u00b7 Demo market (synthetic)")},
        {"a spending cap",
         Answer(200, R"({"synthetic":false,"demand":[{"id":"dataforseo","label":"DataForSEO"}],)"
                     R"("supply":[],"last_run":{"cap_reached":"month","terms_without_count":212,)"
                     R"("failing":[]}})"),
         true, "Spending cap reached: 212 terms without a count"},
        {"a failing provider",
         Answer(200,
                R"({"synthetic":false,"demand":[],"supply":[{"id":"serpapi","label":"SerpApi"}],)"
                R"("providers":[{"id":"serpapi","label":"SerpApi"}],)"
                R"("last_run":{"cap_reached":"","terms_without_count":3,)"
                R"("failing":[{"id":"serpapi","reason":"bad credentials"}]}})"),
         true, "Failing: SerpApi (bad credentials): 3 terms without a count"},
    };
    // The case's description goes into every failure message. Comparing as std::string makes a
    // mismatch print readable text.
    for (const Case& c : cases) {
        const DataSourcesText text = DataSourcesTextFor(c.reply);
        EXPECT_EQ(text.visible, c.visible) << c.what;
        EXPECT_EQ(text.text.toStdString(), c.text.toStdString()) << c.what;
    }
}

// Beside what is shown, the sources stay known while trouble is told, so that the window can
// tell sources that changed with new settings from those of the figures on screen.
TEST(DataSourcesTextTest, KeepsTheSourcesBesideTheTrouble) {
    // A reached cap replaces the text, but sources still holds what would have been named.
    // namesSources() is false because the text shown is trouble, not sources.
    const DataSourcesText capped = DataSourcesTextFor(
        Answer(200, R"({"synthetic":false,"demand":[{"id":"dataforseo","label":"DataForSEO"}],)"
                    R"("supply":[],"last_run":{"cap_reached":"month","terms_without_count":2,)"
                    R"("failing":[]}})"));
    EXPECT_EQ(capped.sources, QStringLiteral("Data: DataForSEO"));
    EXPECT_FALSE(capped.namesSources());
    // One supply source and a clean last run, so the text is the sources line itself.
    const DataSourcesText plain = DataSourcesTextFor(Answer(
        200, R"({"synthetic":false,"demand":[],"supply":[{"id":"serpapi","label":"SerpApi"}],)"
             R"("last_run":{"cap_reached":"","terms_without_count":0,"failing":[]}})"));
    EXPECT_TRUE(plain.namesSources());
    // FromTheNextRun appends a marker to a sources line, for sources that apply only from the next
    // run.
    EXPECT_EQ(FromTheNextRun(plain.text), QStringLiteral("Data: SerpApi (from the next run)"));
    // With no reply there is no sources line to name.
    EXPECT_FALSE(DataSourcesTextFor(ServiceReply{}).namesSources());
}

// While the sources in use cost something (a run of 1,000 terms has a price), the label says what
// the month has cost so far, against the month's cap when there is one.
TEST(DataSourcesTextTest, TellsTheMonthsSpendingOfPaidSources) {
    // Every case shares one paid-or-free source; only the spending member differs.
    struct Case {
        const char* what;
        QByteArray spending;
        QString text;
    };
    // The rules traced: 1.234 shows as $1.23 and a cap of 20 as $20.00, two decimals each. A cap
    // of 0 or null means no cap, so only the month's total shows. A run price of 0 means the
    // sources are free, so 4.5 already spent is not shown. An empty or non-object spending member
    // is ignored.
    const Case cases[] = {
        {"a paid source under a cap",
         R"("spending":{"month_usd":1.234,"month_cap_usd":20,"run_of_1000_terms_usd":2.0})",
         QStringLiteral("Data: SerpApi \u00b7 $1.23 of $20.00 this month")},
        {"a paid source, no cap",
         R"("spending":{"month_usd":1.23,"month_cap_usd":0,"run_of_1000_terms_usd":2.0})",
         QStringLiteral("Data: SerpApi \u00b7 $1.23 this month")},
        {"a paid source, cap null",
         R"("spending":{"month_usd":0,"month_cap_usd":null,"run_of_1000_terms_usd":0.5})",
         QStringLiteral("Data: SerpApi \u00b7 $0.00 this month")},
        {"free sources only, money spent earlier in the month",
         R"("spending":{"month_usd":4.5,"month_cap_usd":20,"run_of_1000_terms_usd":0})",
         QStringLiteral("Data: SerpApi")},
        {"a service that tells no spending", R"("spending":{})", QStringLiteral("Data: SerpApi")},
        {"spending not an object", R"("spending":"lots")", QStringLiteral("Data: SerpApi")},
    };
    for (const Case& c : cases) {
        // The last-run fragment ends in a comma, so the case's spending member follows it and the
        // closing brace ends the object.
        const DataSourcesText text = DataSourcesTextFor(Answer(
            200, R"({"synthetic":false,"demand":[],"supply":[{"id":"serpapi","label":"SerpApi"}],)"
                 R"("last_run":{"cap_reached":"","terms_without_count":0,"failing":[]},)" +
                     c.spending + "}"));
        EXPECT_EQ(text.text.toStdString(), c.text.toStdString()) << c.what;
        // The spending goes into text only; sources stays the plain line.
        EXPECT_EQ(text.sources, QStringLiteral("Data: SerpApi")) << c.what;
        EXPECT_TRUE(text.namesSources()) << c.what;
    }
    // Trouble goes before the spending, which stays known beside it.
    const DataSourcesText capped = DataSourcesTextFor(
        Answer(200, R"({"synthetic":false,"demand":[{"id":"dataforseo","label":"DataForSEO"}],)"
                    R"("supply":[],"last_run":{"cap_reached":"month","terms_without_count":2,)"
                    R"("failing":[]},"spending":{"month_usd":20,"month_cap_usd":20,)"
                    R"("run_of_1000_terms_usd":1}})"));
    // With the cap reached, the spending is left out of the text and the cap message alone is
    // shown.
    EXPECT_EQ(capped.text, QStringLiteral("Spending cap reached: 2 terms without a count"));
    EXPECT_FALSE(capped.namesSources());
}

} // namespace
