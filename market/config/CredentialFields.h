#pragma once

#include "config/ConfigKeys.h"
#include "config/Credentials.h"

#include <string>
#include <vector>

namespace market {

// One secret and every name it goes by: the provider it belongs to (as the administrative
// paths name it), its field there, its entry in the Secret Service, its section and key in the
// credentials file, and the environment variable that overrides both. The one list of them.
struct CredentialField {
    const char* provider;    // "dataforseo", "serpapi", "google-ads"
    const char* field;       // "login", "password", "key", "refresh_token", "client_secret"
    const char* keyringKey;  // "dataforseo-login"
    const char* fileSection; // "dataforseo"
    const char* fileKey;     // "login"
    const char* environment; // "CORVENDI_DATAFORSEO_LOGIN"
    std::string Credentials::*member;
};

const std::vector<CredentialField>& CredentialFields();

// The fields of Provider; empty when no provider of that name keeps a secret.
std::vector<CredentialField> CredentialFieldsOf(const std::string& provider);

// The credentials file's sections and keys, for refusing a stranger in it.
std::vector<KnownSection> CredentialFileKeys();

} // namespace market
