/*
 * Holds the single table of secret fields and derives per-provider and per-file views from it. The
 * member pointer in each row lets callers read or fill the matching Credentials string row by row.
 * The table's order sets the order of every list derived from it.
 */
#include "config/CredentialFields.h"

#include <algorithm>

namespace market {

const std::vector<CredentialField>& CredentialFields() {
    static const std::vector<CredentialField> fields = {
        {"dataforseo", "login", "dataforseo-login", "dataforseo", "login",
         "CORVENDI_DATAFORSEO_LOGIN", &Credentials::dataforseoLogin},
        {"dataforseo", "password", "dataforseo-password", "dataforseo", "password",
         "CORVENDI_DATAFORSEO_PASSWORD", &Credentials::dataforseoPassword},
        {"serpapi", "key", "serpapi-key", "serpapi", "key", "CORVENDI_SERPAPI_KEY",
         &Credentials::serpapiKey},
        {"google-ads", "refresh_token", "google-ads-refresh-token", "google_ads", "refresh_token",
         "CORVENDI_GOOGLE_ADS_REFRESH_TOKEN", &Credentials::googleRefreshToken},
        {"google-ads", "client_secret", "google-ads-client-secret", "google_ads", "client_secret",
         "CORVENDI_GOOGLE_ADS_CLIENT_SECRET", &Credentials::googleClientSecret}};
    return fields;
}

// Matches the provider column only; a provider's file section may be spelled differently.
std::vector<CredentialField> CredentialFieldsOf(const std::string& provider) {
    std::vector<CredentialField> out;
    for (const CredentialField& f : CredentialFields())
        if (provider == f.provider)
            out.push_back(f);
    return out;
}

std::vector<KnownSection> CredentialFileKeys() {
    std::vector<KnownSection> known;
    // Groups keys by file section in first-seen order: the five rows give three sections with two,
    // one and two keys.
    for (const CredentialField& f : CredentialFields()) {
        auto section = std::find_if(known.begin(), known.end(), [&f](const KnownSection& s) {
            return s.name == f.fileSection;
        });
        if (section == known.end())
            section = known.insert(known.end(), {f.fileSection, {}});
        section->keys.push_back(f.fileKey);
    }
    return known;
}

} // namespace market
