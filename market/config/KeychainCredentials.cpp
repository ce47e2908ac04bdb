#include "config/KeychainCredentials.h"

#include "config/CredentialFields.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// Runs Job in a local event loop with a time limit; false when it did not finish in time.
bool RunJob(QKeychain::Job& job, std::chrono::milliseconds wait) {
    job.setAutoDelete(false);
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
    return finished;
}

// One key.
KeyRead ReadKey(const QString& key, std::string& value, std::chrono::milliseconds wait) {
    QKeychain::ReadPasswordJob job(QStringLiteral("corvendi"));
    job.setKey(key);
    if (!RunJob(job, wait))
        return KeyRead::NoStore;
    if (job.error() == QKeychain::NoError) {
        value = job.textData().toStdString();
        return KeyRead::Found;
    }
    return job.error() == QKeychain::EntryNotFound ? KeyRead::Missing : KeyRead::NoStore;
}

// Stores Value under Key, or removes Key when there is no value; false when no store took it.
bool WriteKey(const KeychainEntry& entry, std::chrono::milliseconds wait) {
    const QString key = QString::fromStdString(entry.key);
    if (!entry.value) {
        QKeychain::DeletePasswordJob job(QStringLiteral("corvendi"));
        job.setKey(key);
        return RunJob(job, wait) &&
               (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
    }
    QKeychain::WritePasswordJob job(QStringLiteral("corvendi"));
    job.setKey(key);
    job.setTextData(QString::fromStdString(*entry.value));
    return RunJob(job, wait) && job.error() == QKeychain::NoError;
}

// Every key, on the calling thread; nullopt when there is no store to ask.
std::optional<Credentials> ReadAllKeys(Credentials read, std::chrono::milliseconds wait) {
    for (const CredentialField& f : CredentialFields()) {
        std::string value;
        switch (ReadKey(QString::fromLatin1(f.keyringKey), value, wait)) {
        case KeyRead::NoStore:
            return std::nullopt; // no Secret Service: the caller reads the file instead
        case KeyRead::Found:
            read.*f.member = value;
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

namespace {

// Runs Step (true: a store answered) on a thread of its own and gives it up after Deadline.
// The thread owns what it works on: given up, it may outlive this call and the caller.
KeychainAnswer RunKeychainStep(std::function<bool()> step, std::string& why,
                               std::chrono::milliseconds deadline) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || bus[0] == '\0' || QCoreApplication::instance() == nullptr)
        return KeychainAnswer::NoStore;
    if (Abandoned()) {
        why = "the session bus did not answer earlier, so it is not asked again until the "
              "service restarts";
        return KeychainAnswer::NoAnswer;
    }
    auto answered = std::make_shared<std::promise<bool>>();
    std::future<bool> stepping = answered->get_future();
    std::thread([answered, step = std::move(step)] { answered->set_value(step()); }).detach();
    if (stepping.wait_for(deadline) != std::future_status::ready) {
        if (!Abandoned().exchange(true))
            std::atexit(EndWithoutWaiting);
        why = "the session bus or the desktop's Secret Service on it did not answer within " +
              Seconds(deadline) + " s";
        return KeychainAnswer::NoAnswer;
    }
    return stepping.get() ? KeychainAnswer::Answered : KeychainAnswer::NoStore;
}

} // namespace

KeychainAnswer ReadKeychainCredentials(Credentials& out, std::string& why,
                                       std::chrono::milliseconds deadline) {
    auto read = std::make_shared<std::optional<Credentials>>();
    const KeychainAnswer answer = RunKeychainStep(
        [read, start = out, deadline] {
            *read = ReadAllKeys(start, deadline);
            return read->has_value();
        },
        why, deadline);
    if (answer == KeychainAnswer::Answered)
        out = **read;
    return answer;
}

KeychainAnswer WriteKeychainEntries(std::vector<KeychainEntry> entries, std::string& why,
                                    std::chrono::milliseconds deadline) {
    return RunKeychainStep(
        [entries = std::move(entries), deadline] {
            for (const KeychainEntry& entry : entries)
                if (!WriteKey(entry, deadline))
                    return false;
            return true;
        },
        why, deadline);
}

int ReturnedExitCode(int code) {
    ExitCode() = code;
    return code;
}

} // namespace market
