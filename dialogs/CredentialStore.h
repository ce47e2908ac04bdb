#pragma once

#include <QString>

// Where the data service's provider credentials are kept: the desktop's Secret Service through
// QtKeychain (service "corvendi") when one runs, else the file
// $XDG_CONFIG_HOME/corvendi/credentials (mode 0600), which the service reads the same way.
// Keys: "dataforseo-login", "dataforseo-password", "serpapi-key", "google-ads-refresh-token",
// "google-ads-client-secret". No value ever reaches a log or a message.
class CredentialStore {
public:
    // FilePath: the fallback file; empty for the default one.
    explicit CredentialStore(QString filePath = {});

    QString read(const QString& key) const;
    // An empty value removes the key. False with Error set when it could not be kept.
    bool write(const QString& key, const QString& value, QString& error);

    // How many values this store has kept or removed: the service reads new credentials only
    // when asked to reload.
    int writes() const { return writes_; }

    // True when the Secret Service answers; the file is used otherwise.
    bool usesKeychain() const { return keychain_; }
    const QString& filePath() const { return filePath_; }

private:
    bool writeKeychain(const QString& key, const QString& value, QString& error);
    bool writeFile(const QString& key, const QString& value, QString& error);

    QString filePath_;
    bool keychain_ = false;
    int writes_ = 0;
};
