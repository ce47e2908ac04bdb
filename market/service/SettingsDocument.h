#pragma once

#include "config/ConfigFile.h"
#include "config/CredentialStorage.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace market {

// The settings as GET /corvendi/settings gives them: every key market.conf may hold, by
// section, with its value as written or null when unset; and for each provider's secrets only
// whether each is set and where it is kept. The secrets themselves never enter it.
std::string SettingsJson(const std::string& configPath, const ConfigFile& file,
                         const std::vector<CredentialPlace>& places);

// Applies the body of PUT /corvendi/settings, {"settings": {"<section>": {"<key>": "<value>" or
// null}}}, to File: a value replaces the key's (a new key goes at the end of its section), null
// removes it, keys not named stay as written. False with Why for a body of another shape or a
// value the file cannot hold; the keys themselves are checked with the file, afterwards.
bool ApplySettingsBody(std::string_view body, ConfigFile& file, std::string& why);

// The secrets of PUT /corvendi/credentials/<provider> or POST /corvendi/check/<provider>,
// {"<field>": "<value>", ...}, paired with their fields. An empty body is no secret at all.
// False with Why (which quotes no value) for another shape or a field Provider does not have.
bool CredentialsBody(const std::string& provider, std::string_view body,
                     std::vector<std::pair<CredentialField, std::string>>& values,
                     std::string& why);

// The provider whose secrets Id uses: the DataForSEO sources share one account.
std::string CredentialOwner(const std::string& id);

} // namespace market
