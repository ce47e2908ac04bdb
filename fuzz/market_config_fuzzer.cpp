// market.conf and the credentials file on any bytes: no crash; a file that parses comes back
// byte for byte; a value set for any key reads back as the value written, through the file's
// reader and through the service's own (LoadMarketConfig, ReadCredentialsFile), every other key
// unchanged; every value of printable or non-ASCII bytes without blanks at its ends can be
// written; and the numbers the service takes are finite and in their documented ranges.
//
// The first byte picks the key, the bytes up to the first NUL are the value, the rest is the
// file the value is set in (the README's example where it does not parse).
#include "fuzz/FuzzCheck.h"

#include "config/ConfigFile.h"
#include "config/Credentials.h"
#include "config/MarketConfig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using market::ConfigFile;

const char* const kExample = "# what the README shows\n"
                             "[sources]\n"
                             "demand = files, dataforseo\n"
                             "supply = files, serpapi, wikipedia\n"
                             "[files]\n"
                             "keywords = /home/me/planner.csv\n"
                             "\n"
                             "[spending]\n"
                             "; caps in dollars\n"
                             "run_cap_usd = 2\n"
                             "day_cap_usd = 5\n"
                             "[cache]\n"
                             "demand_days = 30\n";

const std::vector<market::KnownSection> kCredentialKeys = {
    {"dataforseo", {"login", "password"}},
    {"serpapi", {"key"}},
    {"google_ads", {"refresh_token", "client_secret"}}};

struct Key {
    std::string section;
    std::string name;
    bool credential;
};

std::vector<Key> AllKeys() {
    std::vector<Key> keys;
    for (const auto* known : {&market::MarketConfigKeys(), &kCredentialKeys})
        for (const market::KnownSection& section : *known)
            for (const std::string& name : section.keys)
                keys.push_back({section.name, name, known == &kCredentialKeys});
    return keys;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// What a person can put in a value: printable or non-ASCII bytes, a tab inside.
bool Writable(const std::string& value) {
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    return value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back()));
}

std::string Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/corvendi-config-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

std::string WriteFile(const char* name, const std::string& text) {
    const std::string path = Folder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), 0600);
    return path;
}

// Every entry but Skipped, in order.
std::vector<std::pair<std::string, std::string>> OtherValues(const ConfigFile& file,
                                                             const Key& skipped) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const ConfigFile::Line& line : file.lines())
        if (line.kind == ConfigFile::Line::Kind::Entry &&
            !(line.section == skipped.section && line.key == skipped.name))
            out.emplace_back(line.section + "/" + line.key, line.value);
    return out;
}

void CheckCredentialRoundTrip(const Key& key, const std::string& value) {
    ConfigFile file;
    std::string why;
    FUZZ_CHECK(file.set(key.section, key.name, value, why));
    market::Credentials read;
    FUZZ_CHECK(market::ReadCredentialsFile(WriteFile("credentials", file.text()), read, why));
    const std::string* fields[] = {&read.dataforseoLogin, &read.dataforseoPassword,
                                   &read.serpapiKey, &read.googleRefreshToken,
                                   &read.googleClientSecret};
    const std::vector<Key> keys = AllKeys();
    std::size_t index = 0;
    for (const Key& k : keys)
        if (k.credential) {
            const bool same = k.section == key.section && k.name == key.name;
            FUZZ_CHECK(*fields[index] == (same ? value : std::string()));
            ++index;
        }
}

// The service takes the file or names what is wrong; what it takes is in range.
void CheckServiceReading(const std::string& text) {
    market::MarketConfig config;
    std::string error;
    if (!market::LoadMarketConfig(WriteFile("market.conf", text), true, config, error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    for (double amount : {config.runCapUsd, config.dayCapUsd, config.monthCapUsd})
        FUZZ_CHECK(std::isfinite(amount) && amount >= 0 && amount <= 1e6);
    FUZZ_CHECK(std::isfinite(config.serpapiPriceUsd) && config.serpapiPriceUsd >= 0 &&
               config.serpapiPriceUsd <= 100);
    FUZZ_CHECK(config.demandDays >= 0 && config.demandDays <= 3650);
    FUZZ_CHECK(config.supplyDays >= 0 && config.supplyDays <= 3650);
    FUZZ_CHECK(config.maxSuggestions >= 1 && config.maxSuggestions <= 100000);
    FUZZ_CHECK(config.lookupTimeoutSeconds >= 1 && config.lookupTimeoutSeconds <= 3600);
}

// Text values the service keeps as written, where the set value must arrive unchanged.
const std::string* TextField(const market::MarketConfig& config, const Key& key) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"dataforseo/base_url", &config.dataforseoUrl},
        {"serpapi/base_url", &config.serpapiUrl},
        {"wikipedia/base_url", &config.wikipediaUrl},
        {"google_ads/base_url", &config.googleAdsUrl},
        {"google_ads/token_url", &config.googleTokenUrl},
        {"google_ads/customer_id", &config.googleCustomerId},
        {"google_ads/login_customer_id", &config.googleLoginCustomerId},
        {"google_ads/client_id", &config.googleClientId},
        {"cache/folder", &config.cacheFolder}};
    for (const auto& [name, field] : fields)
        if (key.section + "/" + key.name == name)
            return field;
    return nullptr;
}

void CheckTextValueReachesTheService(const Key& key, const std::string& value,
                                     const std::string& text) {
    market::MarketConfig config;
    std::string error;
    if (value.empty() ||
        !market::LoadMarketConfig(WriteFile("market.conf", text), true, config, error))
        return;
    if (const std::string* field = TextField(config, key))
        FUZZ_CHECK(*field == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static const std::vector<Key> keys = AllKeys();
    const Key& key = keys[data[0] % keys.size()];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nul = rest.find('\0');
    const std::string value = rest.substr(0, nul);
    const std::string document = nul == std::string::npos ? std::string() : rest.substr(nul + 1);

    ConfigFile file;
    ConfigFile::Error error;
    if (file.parse(document, error)) {
        FUZZ_CHECK(
            SameText(QByteArray::fromStdString(file.text()), QByteArray::fromStdString(document)));
        CheckServiceReading(document);
    } else {
        FUZZ_CHECK(error.line >= 1 && !error.message.empty());
        FUZZ_CHECK(file.parse(kExample, error));
    }

    const auto othersBefore = OtherValues(file, key);
    std::string why;
    const bool written = file.set(key.section, key.name, value, why);
    FUZZ_CHECK(written == Writable(value));
    if (!written)
        return 0;
    ConfigFile reread;
    FUZZ_CHECK(reread.parse(file.text(), error));
    FUZZ_CHECK(reread.value(key.section, key.name) == value);
    FUZZ_CHECK(OtherValues(reread, key) == othersBefore);
    if (key.credential)
        CheckCredentialRoundTrip(key, value);
    else
        CheckTextValueReachesTheService(key, value, file.text());
    return 0;
}
