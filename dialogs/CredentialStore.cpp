#include "dialogs/CredentialStore.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cstdio>

namespace {

const char* const kKeychainService = "corvendi";

// The file's section and key for each credential, as the service reads them.
QString FileKey(const QString& key) {
    if (key == QLatin1String("dataforseo-login"))
        return QStringLiteral("dataforseo/login");
    if (key == QLatin1String("dataforseo-password"))
        return QStringLiteral("dataforseo/password");
    if (key == QLatin1String("serpapi-key"))
        return QStringLiteral("serpapi/key");
    if (key == QLatin1String("google-ads-refresh-token"))
        return QStringLiteral("google_ads/refresh_token");
    if (key == QLatin1String("google-ads-client-secret"))
        return QStringLiteral("google_ads/client_secret");
    return QStringLiteral("other/") + key;
}

// Runs a keychain job to its end; the jobs report through a signal only.
void Finish(QKeychain::Job& job) {
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Without a session bus there is no Secret Service to ask, and asking could start one.
bool SecretServiceReachable() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QKeychain::ReadPasswordJob probe(QString::fromLatin1(kKeychainService));
    probe.setAutoDelete(false);
    probe.setKey(QStringLiteral("dataforseo-login"));
    Finish(probe);
    return probe.error() == QKeychain::NoError || probe.error() == QKeychain::EntryNotFound;
}

} // namespace

CredentialStore::CredentialStore(QString filePath) : filePath_(std::move(filePath)) {
    if (filePath_.isEmpty())
        filePath_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                    QStringLiteral("/corvendi/credentials");
    keychain_ = SecretServiceReachable();
}

QString CredentialStore::read(const QString& key) const {
    if (keychain_) {
        QKeychain::ReadPasswordJob job(QString::fromLatin1(kKeychainService));
        job.setAutoDelete(false);
        job.setKey(key);
        Finish(job);
        return job.error() == QKeychain::NoError ? job.textData() : QString();
    }
    if (!QFileInfo::exists(filePath_))
        return {};
    const QSettings file(filePath_, QSettings::IniFormat);
    return file.value(FileKey(key)).toString();
}

bool CredentialStore::write(const QString& key, const QString& value, QString& error) {
    const bool kept = keychain_ ? writeKeychain(key, value, error) : writeFile(key, value, error);
    if (kept)
        ++writes_;
    return kept;
}

bool CredentialStore::writeKeychain(const QString& key, const QString& value, QString& error) {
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

// The file is rewritten beside itself and put in place by a rename, born 0600.
bool CredentialStore::writeFile(const QString& key, const QString& value, QString& error) {
    const QFileInfo target(filePath_);
    if (!QDir().mkpath(target.absolutePath())) {
        error = QStringLiteral("cannot make the folder %1").arg(target.absolutePath());
        return false;
    }
    QTemporaryFile next(target.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!next.open()) {
        error = QStringLiteral("cannot write in %1").arg(target.absolutePath());
        return false;
    }
    QFile old(filePath_);
    if (old.open(QIODevice::ReadOnly))
        next.write(old.readAll());
    next.close();
    {
        QSettings file(next.fileName(), QSettings::IniFormat);
        if (value.isEmpty())
            file.remove(FileKey(key));
        else
            file.setValue(FileKey(key), value);
        file.sync();
        if (file.status() != QSettings::NoError) {
            error = QStringLiteral("cannot write %1").arg(filePath_);
            return false;
        }
    }
    const QByteArray nextName = QFile::encodeName(next.fileName());
    ::chmod(nextName.constData(), 0600);
    if (std::rename(nextName.constData(), QFile::encodeName(filePath_).constData()) != 0) {
        error = QStringLiteral("cannot replace %1").arg(filePath_);
        return false;
    }
    next.setAutoRemove(false);
    return true;
}
