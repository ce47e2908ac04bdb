// The Data sources dialog's side of market.conf: it reads the keys it shows from the service's
// settings, sends back only the keys whose text it changed, refuses what a list cannot hold, and,
// with no service to ask, shows the file as the service's own reader reads it.

#include "dataservice/DataSourcesSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

ServiceSettingsView ViewOf(const char* settingsJson) {
    return ServiceSettingsView(
        QJsonObject{{QStringLiteral("settings"), QJsonDocument::fromJson(settingsJson).object()}});
}

std::string Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A value shown as it was read is not sent: the user's own spelling ("2", "dataforseo-ads,
// files") stays in the file; a changed or emptied one is sent, emptied as null.
TEST(DataSourcesSettings, OnlyWhatChangedIsSent) {
    const ServiceSettingsView view =
        ViewOf(R"({"sources": {"demand": "dataforseo-ads,files", "supply": null},
                   "spending": {"run_cap_usd": "2", "month_cap_usd": "lots"},
                   "market": {"country": " us "}, "signals": {"difficulty": "1"},
                   "cache": {"folder": "/tmp/x;y"}})");
    const DataSourcesSettings before = ReadDataSourcesSettings(view);
    EXPECT_EQ(before.demand, (QStringList{"dataforseo-ads", "files"}));
    EXPECT_TRUE(before.supply.isEmpty());
    EXPECT_EQ(before.runCapUsd, 2.0);
    EXPECT_EQ(before.monthCapUsd, 0.0); // unreadable: left for the service to name
    EXPECT_EQ(before.country, QStringLiteral("us"));
    EXPECT_TRUE(before.difficultySource);
    EXPECT_EQ(Json(DataSourcesChanges(before, before)), "{}");

    DataSourcesSettings after = before;
    after.supply = QStringList{"files", "serpapi"};
    after.runCapUsd = 2.5;
    after.difficultySource = false;
    after.keywordFiles = QStringList{"/home/me/a;b #1.csv", QString::fromUtf8("/home/me/café.csv")};
    EXPECT_EQ(Json(DataSourcesChanges(before, after)),
              R"({"files":{"keywords":"/home/me/a;b #1.csv, /home/me/café.csv"},)"
              R"("signals":{"difficulty":null},"sources":{"supply":"files, serpapi"},)"
              R"("spending":{"run_cap_usd":"2.50"}})");
}

TEST(DataSourcesSettings, AListItemWithACommaIsRefused) {
    DataSourcesSettings settings;
    QString error;
    settings.keywordFiles = QStringList{"/home/me/a.csv", "/home/me/b;c.csv"};
    EXPECT_TRUE(ListsFit(settings, error));
    settings.keywordFiles.append("/home/me/a,b.csv");
    EXPECT_FALSE(ListsFit(settings, error));
    EXPECT_TRUE(error.contains("/home/me/a,b.csv")) << error.toStdString();
}

// Without a service the dialog shows the file's keys as written, by the service's own rules; a
// file it cannot read shows none, so that nothing half-read is taken for the settings.
TEST(DataSourcesSettings, TheFileIsReadAsTheServiceReadsIt) {
    QTemporaryDir folder;
    const QString path = folder.filePath("market.conf");
    const struct {
        const char* text;
        const char* supply; // null: no such key
        const char* folder;
    } cases[] = {
        {"# mine\n[sources]\nsupply = files, wikipedia ; not a comment\n\n[cache]\nfolder = "
         "/tmp/x;y\n",
         "files, wikipedia ; not a comment", "/tmp/x;y"},
        {"[sources]\r\nsupply=files\r\n", "files", nullptr},
        {"[sources]\nsupply = files\nnot a line of the file\n", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        const ServiceSettingsView view = ReadSettingsFile(path);
        EXPECT_EQ(view.path(), path);
        const auto supply = view.value("sources", "supply");
        EXPECT_EQ(supply.has_value(), c.supply != nullptr) << c.text;
        EXPECT_EQ(supply.value_or(QString()), QString::fromUtf8(c.supply ? c.supply : ""))
            << c.text;
        const auto cacheFolder = view.value("cache", "folder");
        EXPECT_EQ(cacheFolder.value_or(QString()), QString::fromUtf8(c.folder ? c.folder : ""));
    }
    EXPECT_FALSE(ReadSettingsFile(folder.filePath("missing.conf")).value("sources", "supply"));
}

} // namespace
