#include "config/KeychainCredentials.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <unistd.h>

namespace market {

namespace {

enum class KeyRead { Found, Missing, NoStore };

std::atomic<bool>& Abandoned() {
    static std::atomic<bool> abandoned{false};
    return abandoned;
}

std::atomic<int>& ExitCode() {
    static std::atomic<int> code{0};
    return code;
}

// Runs after main has returned and its objects are gone, before the static objects Qt's D-Bus
// support would wait in.
void EndWithoutWaiting() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(ExitCode());
}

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

// Every key, on the calling thread; nullopt when there is no store to ask.
std::optional<Credentials> ReadAllKeys(Credentials read, std::chrono::milliseconds wait) {
    const std::pair<const char*, std::string*> keys[] = {
        {"dataforseo-login", &read.dataforseoLogin},
        {"dataforseo-password", &read.dataforseoPassword},
        {"serpapi-key", &read.serpapiKey},
        {"google-ads-refresh-token", &read.googleRefreshToken},
        {"google-ads-client-secret", &read.googleClientSecret}};
    for (const auto& [key, field] : keys) {
        std::string value;
        switch (ReadKey(QString::fromLatin1(key), value, wait)) {
        case KeyRead::NoStore:
            return std::nullopt; // no Secret Service: the caller reads the file instead
        case KeyRead::Found:
            *field = value;
            break;
        case KeyRead::Missing:
            break;
        }
    }
    return read;
}

std::string Seconds(std::chrono::milliseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(time.count()) / 1000.0);
    return text;
}

} // namespace

KeychainAnswer ReadKeychainCredentials(Credentials& out, std::string& why,
                                       std::chrono::milliseconds deadline) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || bus[0] == '\0' || QCoreApplication::instance() == nullptr)
        return KeychainAnswer::NoStore;
    if (Abandoned()) {
        why = "the session bus did not answer earlier, so it is not asked again until the "
              "service restarts";
        return KeychainAnswer::NoAnswer;
    }
    // The thread owns what it works on: given up, it may outlive this call and the caller.
    auto answered = std::make_shared<std::promise<std::optional<Credentials>>>();
    std::future<std::optional<Credentials>> reading = answered->get_future();
    std::thread([answered, start = out, deadline] {
        answered->set_value(ReadAllKeys(start, deadline));
    }).detach();
    if (reading.wait_for(deadline) != std::future_status::ready) {
        if (!Abandoned().exchange(true))
            std::atexit(EndWithoutWaiting);
        why = "the session bus or the desktop's Secret Service on it did not answer within " +
              Seconds(deadline) + " s";
        return KeychainAnswer::NoAnswer;
    }
    const std::optional<Credentials> read = reading.get();
    if (!read)
        return KeychainAnswer::NoStore;
    out = *read;
    return KeychainAnswer::Answered;
}

int ReturnedExitCode(int code) {
    ExitCode() = code;
    return code;
}

} // namespace market
