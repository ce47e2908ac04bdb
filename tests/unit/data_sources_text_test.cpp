#include "research/DataSourcesText.h"

#include <gtest/gtest.h>

namespace {

ServiceReply Answer(long status, const QByteArray& body) {
    return {true, status, body};
}

TEST(DataSourcesTextTest, FromTheServicesStatus) {
    struct Case {
        const char* what;
        ServiceReply reply;
        bool visible;
        QString text;
    };
    const QByteArray clean =
        R"("last_run":{"cap_reached":"","terms_without_count":0,"failing":[]})";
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
         Answer(200, R"({"synthetic":false,"demand":[{"id":"files","label":"Your keyword files"}],)"
                     R"("supply":[{"id":"files","label":"Your keyword files"}],)" +
                         clean + "}"),
         true, "Data: your keyword files"},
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
                    clean + "}"),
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
    for (const Case& c : cases) {
        const DataSourcesText text = DataSourcesTextFor(c.reply);
        EXPECT_EQ(text.visible, c.visible) << c.what;
        EXPECT_EQ(text.text, c.text) << c.what;
    }
}

} // namespace
