#include "config/KeychainCredentials.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace market {

namespace {

enum class KeyRead { Found, Missing, NoStore };

// One key; the job runs in a local event loop with a time limit.
KeyRead ReadKey(const QString& key, std::string& value, std::chrono::milliseconds wait) {
    QKeychain::ReadPasswordJob job(QStringLiteral("corvendi"));
    job.setAutoDelete(false);
    job.setKey(key);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, [&finished] { finished = true; });
    job.start();
    limit.start(static_cast<int>(wait.count()));
    if (!finished)
        loop.exec();
    if (!finished)
        return KeyRead::NoStore;
    if (job.error() == QKeychain::NoError) {
        value = job.textData().toStdString();
        return KeyRead::Found;
    }
    return job.error() == QKeychain::EntryNotFound ? KeyRead::Missing : KeyRead::NoStore;
}

} // namespace

bool ReadKeychainCredentials(Credentials& out, std::chrono::milliseconds wait) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || bus[0] == '\0' || QCoreApplication::instance() == nullptr)
        return false;
    const std::pair<const char*, std::string*> keys[] = {
        {"dataforseo-login", &out.dataforseoLogin},
        {"dataforseo-password", &out.dataforseoPassword},
        {"serpapi-key", &out.serpapiKey},
        {"google-ads-refresh-token", &out.googleRefreshToken},
        {"google-ads-client-secret", &out.googleClientSecret}};
    Credentials read;
    for (const auto& [key, field] : keys) {
        std::string value;
        switch (ReadKey(QString::fromLatin1(key), value, wait)) {
        case KeyRead::NoStore:
            return false; // no Secret Service: the caller reads the file instead
        case KeyRead::Found:
            *field = value;
            break;
        case KeyRead::Missing:
            break;
        }
    }
    return true;
}

} // namespace market
