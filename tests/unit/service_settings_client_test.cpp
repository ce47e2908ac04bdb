// The window's one way to the data service's settings and secrets, against the real service:
// every request answers with its signal, on the caller's thread, without a loop of its own.
#include "dataservice/BundledService.h"
#include "dataservice/ServiceHosts.h"
#include "dataservice/ServiceSettingsClient.h"
#include "support/ServiceOnSocket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class ServiceSettingsClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "service_settings_client_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
    // The client asks on the shared thread pool, as the program does; the program's application
    // object joins the pool's threads when it ends, and so does the suite here, before the leak
    // check at exit would find the TLS libcurl made on them still held.
    static void TearDownTestSuite() { QThreadPool::globalInstance()->waitForDone(); }

    void SetUp() override {
        hosts_ = CurrentServiceHosts();
        launch_ = CurrentBundledServiceLaunch();
        socket_ = UseScratchServiceHome(home_.path());
        CurrentBundledServiceLaunch().program = QStringLiteral(CORVENDI_BIN_DIR "/corvendi-market");
        QDir().mkpath(home_.filePath(QStringLiteral("config/corvendi")));
    }
    void TearDown() override {
        EndServiceOn(QFile::encodeName(socket_));
        CurrentServiceHosts() = hosts_;
        CurrentBundledServiceLaunch() = launch_;
    }

    QString configPath() const {
        return home_.filePath(QStringLiteral("config/corvendi/market.conf"));
    }

    // Waits for Spy's signal; the client's answers come through this thread's event queue.
    static bool Answered(QSignalSpy& spy) { return spy.count() > 0 || spy.wait(30'000); }

    QTemporaryDir home_;
    QString socket_;
    ServiceHosts hosts_;
    BundledServiceLaunch launch_;
    ServiceSettingsClient client_;
};

const QByteArray kHandWritten = "# caps, by hand\n"
                                "[spending]\n"
                                "day_cap_usd = 1.00\n"
                                "\n"
                                "[serpapi]\n"
                                "base_url = http://127.0.0.1:1\n";

TEST_F(ServiceSettingsClientTest, ReadsAndChangesTheSettingsThroughTheService) {
    WriteAll(configPath(), kHandWritten);
    QSignalSpy read(&client_, &ServiceSettingsClient::settingsRead);
    client_.read();
    EXPECT_EQ(client_.pending(), 1); // the answer comes later, never inside the call
    ASSERT_TRUE(Answered(read));
    const auto settings = read.takeFirst().at(0).value<ServiceSettingsView>();
    EXPECT_EQ(settings.path(), configPath());
    EXPECT_EQ(settings.value("spending", "day_cap_usd"), QStringLiteral("1.00"));
    EXPECT_EQ(settings.value("spending", "month_cap_usd"), std::nullopt);
    EXPECT_FALSE(settings.isSet("serpapi", "key"));

    QSignalSpy changed(&client_, &ServiceSettingsClient::settingsChanged);
    client_.change(QJsonObject{{"spending", QJsonObject{{"day_cap_usd", "3"}}}});
    ASSERT_TRUE(Answered(changed));
    EXPECT_EQ(ReadAll(configPath()), QByteArray(kHandWritten).replace("1.00", "3"));

    QSignalSpy failed(&client_, &ServiceSettingsClient::failed);
    client_.change(QJsonObject{{"spending", QJsonObject{{"day_cap_usd", "a lot"}}}});
    ASSERT_TRUE(Answered(failed));
    EXPECT_EQ(failed.first().at(0).value<ServiceSettingsClient::Request>(),
              ServiceSettingsClient::Request::Change);
    const QString why = failed.first().at(1).toString();
    EXPECT_TRUE(why.contains("market.conf, line 3: [spending] day_cap_usd")) << why.toStdString();
    EXPECT_EQ(ReadAll(configPath()), QByteArray(kHandWritten).replace("1.00", "3"));
}

TEST_F(ServiceSettingsClientTest, StoresRemovesAndChecksASecret) {
    WriteAll(configPath(), kHandWritten);
    QSignalSpy stored(&client_, &ServiceSettingsClient::credentialsStored);
    client_.storeCredentials("serpapi", QJsonObject{{"key", "serpapi-secret-0042"}});
    ASSERT_TRUE(Answered(stored));
    EXPECT_EQ(stored.first().at(0).toString(), "serpapi");
    EXPECT_EQ(stored.first().at(1).toString(), "file"); // no session bus here: no keyring

    QSignalSpy read(&client_, &ServiceSettingsClient::settingsRead);
    client_.read();
    ASSERT_TRUE(Answered(read));
    EXPECT_EQ(read.takeFirst().at(0).value<ServiceSettingsView>().keptIn("serpapi", "key"), "file");

    // The provider's host is a closed port: the line says so, and holds no secret.
    QSignalSpy checked(&client_, &ServiceSettingsClient::checked);
    client_.check("serpapi");
    ASSERT_TRUE(Answered(checked));
    EXPECT_EQ(checked.first().at(0).toString(), "serpapi");
    EXPECT_FALSE(checked.first().at(1).toBool());
    const QString line = checked.first().at(2).toString();
    EXPECT_TRUE(line.startsWith("serpapi: ")) << line.toStdString();
    EXPECT_FALSE(line.contains("serpapi-secret-0042")) << line.toStdString();

    QSignalSpy removed(&client_, &ServiceSettingsClient::credentialsRemoved);
    client_.removeCredentials("serpapi");
    ASSERT_TRUE(Answered(removed));
    client_.read();
    ASSERT_TRUE(Answered(read));
    EXPECT_FALSE(read.takeFirst().at(0).value<ServiceSettingsView>().isSet("serpapi", "key"));
}

TEST_F(ServiceSettingsClientTest, NoServiceIsAFailureNotASilence) {
    CurrentBundledServiceLaunch().program.clear();
    QSignalSpy failed(&client_, &ServiceSettingsClient::failed);
    client_.read();
    ASSERT_TRUE(Answered(failed));
    EXPECT_EQ(failed.first().at(0).value<ServiceSettingsClient::Request>(),
              ServiceSettingsClient::Request::Read);
    EXPECT_EQ(failed.first().at(1).toString(), "The data service did not answer.");
}

} // namespace
