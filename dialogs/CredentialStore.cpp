/*
 * Keeps credentials in the Secret Service keyring when one answers at construction, otherwise in a
 * config file. The constructor makes that choice once and stores it in keychain_, and read and
 * write follow it without falling back to the other store. Keychain jobs are run to completion
 * synchronously in a local event loop. FileKey maps each credential name to a file section and
 * key. writes_ counts only the writes that were kept.
 */
#include "dialogs/CredentialStore.h"

#include "config/ConfigFileAccess.h"
#include "research/ServiceConfiguration.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace {

const char* const kKeychainService = "corvendi";

// The file's section and key for each credential, as the service reads them.
std::pair<std::string, std::string> FileKey(const QString& key) {
    // A name not listed goes to section "other" under its own name; for example "foo" becomes
    // other/foo.
    if (key == QLatin1String("dataforseo-login"))
        return {"dataforseo", "login"};
    if (key == QLatin1String("dataforseo-password"))
        return {"dataforseo", "password"};
    if (key == QLatin1String("serpapi-key"))
        return {"serpapi", "key"};
    if (key == QLatin1String("google-ads-refresh-token"))
        return {"google_ads", "refresh_token"};
    if (key == QLatin1String("google-ads-client-secret"))
        return {"google_ads", "client_secret"};
    return {"other", key.toStdString()};
}

// Runs a keychain job to its end; the jobs report through a signal only.
void Finish(QKeychain::Job& job) {
    QEventLoop loop;
    // The loop is joined to finished before the job starts. It then blocks the caller until the
    // job ends, running other events but no user input meanwhile.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Without a session bus there is no Secret Service to ask, and asking could start one.
bool SecretServiceReachable() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QKeychain::ReadPasswordJob probe(QString::fromLatin1(kKeychainService));
    // The job lives on the stack, so it must not delete itself after finishing.
    probe.setAutoDelete(false);
    probe.setKey(QStringLiteral("dataforseo-login"));
    Finish(probe);
    // A missing entry still shows that the service answered; any other error sends the store to
    // the file.
    return probe.error() == QKeychain::NoError || probe.error() == QKeychain::EntryNotFound;
}

} // namespace

CredentialStore::CredentialStore(QString filePath) : filePath_(std::move(filePath)) {
    if (filePath_.isEmpty())
        filePath_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                    QStringLiteral("/corvendi/credentials");
    // The choice is never checked again, so a keyring lost later is not noticed.
    keychain_ = SecretServiceReachable();
}

QString CredentialStore::read(const QString& key) const {
    if (keychain_) {
        QKeychain::ReadPasswordJob job(QString::fromLatin1(kKeychainService));
        job.setAutoDelete(false);
        job.setKey(key);
        Finish(job);
        // Any error, a missing entry included, reads as an empty value.
        return job.error() == QKeychain::NoError ? job.textData() : QString();
    }
    market::ConfigFile file;
    QString error;
    // An unreadable file reads as empty, just like an absent key; the error text is dropped.
    if (!ReadServiceFile(filePath_, file, error))
        return {};
    const auto [section, name] = FileKey(key);
    return QString::fromStdString(file.value(section, name).value_or(std::string()));
}

bool CredentialStore::write(const QString& key, const QString& value, QString& error) {
    const bool kept = keychain_ ? writeKeychain(key, value, error) : writeFile(key, value, error);
    // Only kept writes are counted.
    if (kept)
        ++writes_;
    return kept;
}

bool CredentialStore::writeKeychain(const QString& key, const QString& value, QString& error) {
    // An empty value deletes the entry; the delete job's error is not checked, so deleting an
    // absent entry counts as kept.
    if (value.isEmpty()) {
        QKeychain::DeletePasswordJob job(QString::fromLatin1(kKeychainService));
        job.setAutoDelete(false);
        job.setKey(key);
        Finish(job);
        return true;
    }
    QKeychain::WritePasswordJob job(QString::fromLatin1(kKeychainService));
    job.setAutoDelete(false);
    job.setKey(key);
    job.setTextData(value);
    Finish(job);
    if (job.error() != QKeychain::NoError) {
        error = QStringLiteral("the keyring refused %1: %2").arg(key, job.errorString());
        return false;
    }
    return true;
}

// The file is rewritten beside itself and put in place by a rename, born 0600; only the value
// asked for changes.
bool CredentialStore::writeFile(const QString& key, const QString& value, QString& error) {
    const QFileInfo target(filePath_);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(target.absolutePath())) {
        error = QStringLiteral("cannot make the folder %1").arg(target.absolutePath());
        return false;
    }
    market::ConfigFile file;
    // The file is read first so every other value survives the rewrite; a failed read stops the
    // write with ReadServiceFile's error.
    if (!ReadServiceFile(filePath_, file, error))
        return false;
    const auto [section, name] = FileKey(key);
    std::string why;
    if (value.isEmpty())
        file.remove(section, name);
    else if (!file.set(section, name, value.toStdString(), why)) {
        error = QStringLiteral("%1 cannot be kept in the credentials file: %2")
                    .arg(key, QString::fromStdString(why));
        return false;
    }
    // 0600 gives only the owner read and write; why carries the reason back on failure.
    if (!market::ReplaceConfigFile(QFile::encodeName(filePath_).toStdString(), file.text(), 0600,
                                   why)) {
        error = QString::fromStdString(why);
        return false;
    }
    return true;
}
