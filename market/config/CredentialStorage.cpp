/*
 * Reports where each secret is kept and stores new secrets, preferring the keyring over the
 * credentials file. Both entry points walk the shared field table. StoreCredentials tries the
 * keyring first and then edits the file through EditCredentialsFile, which loads, changes and
 * replaces the file only when something changed.
 */
#include "config/CredentialStorage.h"

#include "config/ConfigFileAccess.h"
#include "config/KeychainCredentials.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace market {

namespace {

// The credentials file with Values set (or removed, when empty or when Remove says so).
bool EditCredentialsFile(const std::string& path,
                         const std::vector<std::pair<CredentialField, std::string>>& values,
                         bool remove, std::string& why) {
    ConfigFile file;
    bool found = false;
    if (!LoadConfigFile(path, file, found, why))
        return false;
    // There is nothing to remove from a file that is not there, and no file is created for it.
    if (!found && remove)
        return true;
    bool changed = false;
    for (const auto& [field, value] : values) {
        const bool held = file.value(field.fileSection, field.fileKey).has_value();
        // A removal counts as a change only when the key was held, so clearing absent keys writes
        // nothing; a set always counts.
        if (remove || value.empty()) {
            file.remove(field.fileSection, field.fileKey);
            changed |= held;
        } else {
            std::string refused;
            if (!file.set(field.fileSection, field.fileKey, value, refused)) {
                // The reason speaks of the value's bytes, never quotes them.
                why = std::string(field.provider) + " " + field.field + ": " + refused;
                // Returning here leaves the file untouched, since the edits so far live only in
                // memory.
                return false;
            }
            changed = true;
        }
    }
    if (!changed)
        return true;
    std::error_code ignored;
    // Errors are ignored: a folder that cannot be made shows up as ReplaceConfigFile's refusal.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return ReplaceConfigFile(path, file.text(), S_IRUSR | S_IWUSR, why);
}

bool InEnvironment(const CredentialField& field) {
    const char* value = std::getenv(field.environment);
    // An empty variable counts as unset, as in TakeEnvironment when credentials are loaded.
    return value != nullptr && value[0] != '\0';
}

} // namespace

std::vector<CredentialPlace> CredentialPlaces(const std::string& path, bool useKeychain) {
    Credentials keyring;
    std::string why;
    const bool keyringAnswered =
        useKeychain && ReadKeychainCredentials(keyring, why) == KeychainAnswer::Answered;
    Credentials file;
    // A file that is missing, readable by others or holding an unknown key reads as no file, so
    // none of its secrets shows as kept there.
    const bool fileRead = ReadCredentialsFile(path, file, why);
    std::vector<CredentialPlace> places;
    for (const CredentialField& field : CredentialFields()) {
        CredentialPlace place{field, ""};
        if (InEnvironment(field))
            place.keptIn = "environment";
        else if (keyringAnswered && !(keyring.*field.member).empty())
            place.keptIn = "keyring";
        else if (fileRead && !(file.*field.member).empty())
            place.keptIn = "file";
        places.push_back(place);
    }
    return places;
}

bool StoreCredentials(const std::string& path, bool useKeychain,
                      const std::vector<std::pair<CredentialField, std::string>>& values,
                      std::string& keptIn, std::string& why) {
    std::vector<KeychainEntry> entries;
    for (const auto& [field, value] : values)
        entries.push_back({field.keyringKey, value.empty() ? std::optional<std::string>()
                                                           : std::optional<std::string>(value)});
    std::string passedOver;
    if (useKeychain &&
        WriteKeychainEntries(std::move(entries), passedOver) == KeychainAnswer::Answered) {
        keptIn = "keyring";
        // An older copy in the file would come back were the keyring ever silent.
        return EditCredentialsFile(path, values, true, why);
    }
    keptIn = "file";
    return EditCredentialsFile(path, values, false, why);
}

} // namespace market
