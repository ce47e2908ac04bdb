#pragma once

#include "config/CredentialFields.h"

#include <string>
#include <utility>
#include <vector>

namespace market {

// Where one secret is kept, as the settings show it: never the secret itself.
struct CredentialPlace {
    CredentialField field;
    std::string keptIn; // "environment", "keyring", "file", or "" when it is not set
};

// Every secret's place. The environment wins over the keyring, the keyring over the file, as
// LoadCredentials reads them.
std::vector<CredentialPlace> CredentialPlaces(const std::string& path, bool useKeychain);

// Stores each (field, value) pair: in the Secret Service when one answers, the file at Path
// then losing its copies; else in the file, made private (0600). An empty value removes the
// secret. KeptIn says where they went ("keyring" or "file"); false with Why (which names no
// value) when neither took them, and then nothing was changed.
bool StoreCredentials(const std::string& path, bool useKeychain,
                      const std::vector<std::pair<CredentialField, std::string>>& values,
                      std::string& keptIn, std::string& why);

} // namespace market
