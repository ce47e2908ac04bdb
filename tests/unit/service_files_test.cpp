// The window edits the data service's files, market.conf and the credentials file, by the
// service's own rules: what the window writes is what the service reads, byte for byte, and a
// rewrite changes only what the user changed, keeping comments and values the window does not
// manage ("/tmp/x;y" stays whole).

#include "config/Credentials.h"
#include "config/MarketConfig.h"
#include "dialogs/CredentialStore.h"
#include "research/ServiceConfiguration.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class ServiceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // the credentials go to the file
    }
    QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    static std::string read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
    }
    static void write(const QString& file, const std::string& text) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.data(), static_cast<qint64>(text.size()));
    }
    QTemporaryDir folder_;
};

TEST_F(ServiceFiles, TheWindowRewritesOnlyWhatChanged) {
    const QString conf = path("market.conf");
    const std::string before = "# my settings, by hand\n"
                               "[sources]\n"
                               "demand = files\n"
                               "supply = files, wikipedia\n"
                               "\n"
                               "[spending]\n"
                               "run_cap_usd = 2\n"
                               "[cache]\n"
                               "; the old folder\n"
                               "folder = /tmp/x;y\n";
    write(conf, before);
    ServiceConfiguration configuration = ReadServiceConfiguration(conf);
    EXPECT_EQ(configuration.supply, (QStringList{"files", "wikipedia"}));
    configuration.demand = QStringList{"dataforseo", "files"};
    QString error;
    ASSERT_TRUE(WriteServiceConfiguration(conf, configuration, error)) << error.toStdString();
    std::string expected = before;
    expected.replace(expected.find("demand = files"), 14, "demand = dataforseo, files");
    EXPECT_EQ(read(conf), expected);
}

// Paths and ids as the window writes them reach the service as they are.
TEST_F(ServiceFiles, WhatTheWindowWritesTheServiceReads) {
    const QString conf = path("market.conf");
    const QStringList files = {QStringLiteral("/home/me/a;b #1.csv"),
                               QStringLiteral("/home/me/\"quoted\" \\ @@x.csv"),
                               QStringLiteral("/home/me/caf\u00e9 \u20ac.xlsx")};
    ServiceConfiguration configuration;
    configuration.demand = QStringList{"files"};
    configuration.keywordFiles = files;
    configuration.runCapUsd = 1000;
    configuration.country = QStringLiteral("us");
    QString error;
    ASSERT_TRUE(WriteServiceConfiguration(conf, configuration, error)) << error.toStdString();
    market::MarketConfig read;
    std::string why;
    ASSERT_TRUE(market::LoadMarketConfig(conf.toStdString(), true, read, why)) << why;
    ASSERT_EQ(read.keywordFiles.size(), 3u);
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(read.keywordFiles[i], files[i].toStdString());
    EXPECT_EQ(read.runCapUsd, 1000);
    EXPECT_EQ(ReadServiceConfiguration(conf), configuration);
}

// A file name with a comma cannot be a list item, and a file that breaks the rules is not
// replaced: both say why and leave the file as it was.
TEST_F(ServiceFiles, WhatCannotBeWrittenLeavesTheFile) {
    const QString conf = path("market.conf");
    const std::pair<std::string, QStringList> cases[] = {
        {"[sources]\ndemand = files\n", QStringList{"/home/me/a,b.csv"}},
        {"[sources]\ndemand = files\nnot a line of the file\n", QStringList{"/home/me/a.csv"}},
    };
    for (const auto& [text, files] : cases) {
        write(conf, text);
        ServiceConfiguration configuration = ReadServiceConfiguration(conf);
        configuration.keywordFiles = files;
        QString error;
        EXPECT_FALSE(WriteServiceConfiguration(conf, configuration, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(read(conf), text);
    }
}

// Secrets with the bytes QSettings used to quote, escape or cut reach the service unchanged.
TEST_F(ServiceFiles, CredentialsTheWindowKeepsReachTheServiceExactly) {
    const QString file = path("credentials");
    const QString secrets[] = {QStringLiteral("pa,ss"),      QStringLiteral(";leading"),
                               QStringLiteral("a\\tb\\x41"), QStringLiteral("@@at"),
                               QStringLiteral("ends\\"),     QStringLiteral("quo\"te\""),
                               QStringLiteral("x;y#z=w"),    QStringLiteral("k\u00e9y\u20ac"),
                               QStringLiteral("in\tside"),   QStringLiteral("[section]")};
    for (const QString& secret : secrets) {
        CredentialStore store(file);
        ASSERT_FALSE(store.usesKeychain());
        QString error;
        ASSERT_TRUE(store.write("dataforseo-password", secret, error)) << error.toStdString();
        ASSERT_TRUE(store.write("serpapi-key", secret + "2", error)) << error.toStdString();
        EXPECT_EQ(store.read("dataforseo-password"), secret);
        market::Credentials read;
        std::string why;
        ASSERT_TRUE(market::ReadCredentialsFile(file.toStdString(), read, why)) << why;
        EXPECT_EQ(read.dataforseoPassword, secret.toStdString());
        EXPECT_EQ(read.serpapiKey, (secret + "2").toStdString());
    }
    CredentialStore store(file);
    QString error;
    EXPECT_FALSE(store.write("serpapi-key", QStringLiteral("two\nlines"), error));
    EXPECT_FALSE(error.contains(QLatin1String("lines")));
}

} // namespace
