#include "config/Credentials.h"

#include "config/ConfigFileAccess.h"
#include "config/ConfigKeys.h"
#include "config/CredentialFields.h"
#include "config/KeychainCredentials.h"
#include "config/MarketConfig.h"
#include "providers/SecretSpellings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
        why = errno == ENOENT ? path + ": no credentials file"
                              : path + ": cannot be read: " + std::strerror(errno);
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
    // The errors name lines, never what they hold: a secret pasted on a line of its own may
    // hold an "=" and pass for a key.
    ConfigFile file;
    bool found = false;
    if (!LoadConfigFile(path, file, found, why))
        return false;
    if (!found) {
        why = path + ": no credentials file";
        return false;
    }
    ConfigFile::Error error;
    // A misspelt key would otherwise leave a provider without its password and nothing saying
    // why.
    if (!CheckKnownKeys(file, CredentialFileKeys(), error, NameStrangers::No)) {
        why = ConfigErrorText(path, error);
        return false;
    }
    for (const CredentialField& f : CredentialFields())
        out.*f.member = file.value(f.fileSection, f.fileKey).value_or("");
    return true;
}

CredentialsOutcome LoadCredentials(const std::string& path, bool useKeychain) {
    CredentialsOutcome outcome;
    std::string passedOver; // why the Secret Service was not used although a bus was named
    const KeychainAnswer keychain = useKeychain
                                        ? ReadKeychainCredentials(outcome.credentials, passedOver)
                                        : KeychainAnswer::NoStore;
    std::string why;
    if (keychain == KeychainAnswer::Answered) {
        outcome.origin = "Secret Service";
    } else if (ReadCredentialsFile(path, outcome.credentials, why)) {
        outcome.origin = "credentials file";
    } else {
        outcome.origin = "none";
        // A missing file is the normal case for keyless sources; a refused one is worth a line.
        if (why.find("no credentials file") == std::string::npos)
            outcome.warning = why;
    }
    if (keychain == KeychainAnswer::NoAnswer)
        outcome.warning = passedOver + "; the credentials file is read instead" +
                          (outcome.warning.empty() ? "" : "; " + outcome.warning);
    Credentials& c = outcome.credentials;
    bool fromEnvironment = false;
    for (const CredentialField& f : CredentialFields())
        fromEnvironment |= TakeEnvironment(f.environment, c.*f.member);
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
