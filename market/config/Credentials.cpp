#include "config/Credentials.h"

#include "config/KeychainCredentials.h"
#include "config/MarketConfig.h"
#include "providers/SecretSpellings.h"

#include <QSettings>

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

namespace market {

namespace {

bool TakeEnvironment(const char* name, std::string& field) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0')
        return false;
    field = value;
    return true;
}

std::string ReadValue(const QSettings& settings, const char* key) {
    return settings.value(key).toString().trimmed().toStdString();
}

void AddSecret(std::vector<std::string>& secrets, const std::string& secret) {
    // Short values ("a", "1") would scrub ordinary text: no real secret is that short.
    if (secret.size() >= 4)
        secrets.push_back(secret);
}

} // namespace

std::string DefaultCredentialsPath() {
    return ConfigFolder() + "/credentials";
}

bool ReadCredentialsFile(const std::string& path, Credentials& out, std::string& why) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        why = path + ": no credentials file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = path + ": not a file";
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        why = path +
              ": refused, since group or others may read it; make it private with "
              "chmod 600 " +
              path;
        return false;
    }
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        why = path + ": not readable as an INI file";
        return false;
    }
    out.dataforseoLogin = ReadValue(settings, "dataforseo/login");
    out.dataforseoPassword = ReadValue(settings, "dataforseo/password");
    out.serpapiKey = ReadValue(settings, "serpapi/key");
    out.googleRefreshToken = ReadValue(settings, "google_ads/refresh_token");
    out.googleClientSecret = ReadValue(settings, "google_ads/client_secret");
    return true;
}

CredentialsOutcome LoadCredentials(const std::string& path, bool useKeychain) {
    CredentialsOutcome outcome;
    std::string why;
    if (useKeychain && ReadKeychainCredentials(outcome.credentials)) {
        outcome.origin = "Secret Service";
    } else if (ReadCredentialsFile(path, outcome.credentials, why)) {
        outcome.origin = "credentials file";
    } else {
        outcome.origin = "none";
        // A missing file is the normal case for keyless sources; a refused one is worth a line.
        if (why.find("no credentials file") == std::string::npos)
            outcome.warning = why;
    }
    Credentials& c = outcome.credentials;
    bool fromEnvironment = false;
    fromEnvironment |= TakeEnvironment("CORVENDI_DATAFORSEO_LOGIN", c.dataforseoLogin);
    fromEnvironment |= TakeEnvironment("CORVENDI_DATAFORSEO_PASSWORD", c.dataforseoPassword);
    fromEnvironment |= TakeEnvironment("CORVENDI_SERPAPI_KEY", c.serpapiKey);
    fromEnvironment |= TakeEnvironment("CORVENDI_GOOGLE_ADS_REFRESH_TOKEN", c.googleRefreshToken);
    fromEnvironment |= TakeEnvironment("CORVENDI_GOOGLE_ADS_CLIENT_SECRET", c.googleClientSecret);
    if (fromEnvironment)
        outcome.origin =
            outcome.origin == "none" ? "environment" : outcome.origin + " and environment";
    return outcome;
}

std::string ScrubSecrets(std::string text, const Credentials& credentials) {
    // In every spelling a secret takes on the wire, as a provider's echo of a URL holds it.
    std::vector<std::string> secrets;
    for (const std::string* secret :
         {&credentials.dataforseoLogin, &credentials.dataforseoPassword, &credentials.serpapiKey,
          &credentials.googleRefreshToken, &credentials.googleClientSecret})
        AddSecret(secrets, *secret);
    for (const std::string& basic :
         BasicCredentialSecrets(credentials.dataforseoLogin, credentials.dataforseoPassword))
        AddSecret(secrets, basic);
    return MaskSecrets(text, secrets);
}

} // namespace market
