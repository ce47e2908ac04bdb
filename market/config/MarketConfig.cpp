/*
 * Reads market.conf into a MarketConfig and supplies the per-user config, cache and socket paths.
 * LoadMarketConfig resets the config to its defaults, sets the cache folder from the environment,
 * and loads the file through LoadConfigFile; a file that exists goes to ReadMarketConfigFile,
 * which resets again and calls ConfigFromFile. ConfigFromFile first refuses any section or key
 * missing from Known, then copies list and text values through a ConfigReader, and last checks
 * source ids, URLs and number ranges in a fixed order, stopping at the first refusal. Each refusal
 * leaves one message in Error that names the file and, when the file knows it, the line.
 */
#include "config/MarketConfig.h"

#include "config/ConfigFileAccess.h"
#include "config/ConfigNumbers.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>

namespace market {

namespace {

// Only an absolute value (one starting with "/") is used. An empty or relative value falls back to
// HOME plus the fallback: XDG_CONFIG_HOME="cfg" with HOME=/home/u gives "/home/u/.config". With
// HOME unset as well, the result is the bare fallback, read from the root.
std::string EnvironmentFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + fallbackBelowHome;
}

// The keys market.conf may hold; anything else is a typing slip to be named. auth_url is the
// window's (where its Google sign-in sends the browser); api_version the Google Ads provider's.
const std::vector<KnownSection>& Known() {
    // Built once on first use. CheckKnownKeys checks the file against this list, and
    // MarketConfigKeys hands out the same object.
    static const std::vector<KnownSection> known = {
        {"sources", {"demand", "supply"}},
        {"files", {"keywords", "supply"}},
        {"market", {"country", "language"}},
        {"dataforseo", {"base_url"}},
        {"serpapi", {"base_url", "price_per_search_usd"}},
        {"wikipedia", {"base_url"}},
        {"google_ads",
         {"base_url", "token_url", "auth_url", "api_version", "customer_id", "login_customer_id",
          "client_id"}},
        {"spending", {"run_cap_usd", "day_cap_usd", "month_cap_usd"}},
        {"cache", {"folder", "demand_days", "supply_days"}},
        {"service", {"max_suggestions", "lookup_timeout_seconds"}},
        {"signals", {"weak_spot_file", "difficulty", "top_ten"}}};
    return known;
}

// Reads one file's keys into a MarketConfig, each refusal naming the file and the line.
class ConfigReader {
public:
    // Holds references to Path, File and Error, so it must not outlive them; ConfigFromFile builds
    // it and uses it within that one call.
    ConfigReader(const std::string& path, const ConfigFile& file, std::string& error)
        : path_(path), file_(file), error_(error) {}

    // An absent key is read as empty text before it is split.
    std::vector<std::string> list(const char* section, const char* key) const {
        return SplitConfigList(file_.value(section, key).value_or(""));
    }

    // Empty or absent keeps the default.
    void text(const char* section, const char* key, std::string& out) const {
        const std::string value = file_.value(section, key).value_or("");
        if (!value.empty())
            out = value;
    }

    // An empty or absent value succeeds and leaves Out at its default. Any other value must pass
    // ReadAmount within [Low, High]; otherwise refuse writes Error, and because refuse returns
    // false the whole expression is false.
    bool amount(const char* section, const char* key, double low, double high, double& out) const {
        const std::string value = file_.value(section, key).value_or("");
        std::string why;
        return value.empty() || ReadAmount(value, low, high, out, why) || refuse(section, key, why);
    }

    // Follows the same rule as amount, but for whole numbers read through ReadWholeNumber.
    bool whole(const char* section, const char* key, int low, int high, int& out) const {
        const std::string value = file_.value(section, key).value_or("");
        std::string why;
        return value.empty() || ReadWholeNumber(value, low, high, out, why) ||
               refuse(section, key, why);
    }

    // Stops at the first id the predicate rejects. For demand = "files, bing", the message quotes
    // "bing", and no later id is checked.
    bool ids(const std::vector<std::string>& ids, bool (*known)(const std::string&),
             const char* section, const char* key) const {
        for (const std::string& id : ids)
            if (!known(id))
                return refuse(section, key, "names an unknown source \"" + id + "\"");
        return true;
    }

    // A base URL must be http or https: a typing slip must not send requests somewhere odd.
    bool url(const std::string& url, const char* section, const char* key) const {
        return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0 ||
               refuse(section, key, "wants an http:// or https:// address, not \"" + url + "\"");
    }

private:
    // Always returns false, so it can end an || chain. The message reads "[section] key why". When
    // lineOf gives 0, meaning the file holds no line for that key, the message carries only the
    // path.
    bool refuse(const char* section, const char* key, const std::string& why) const {
        std::string message = "[";
        message.append(section).append("] ").append(key).append(" ").append(why);
        const std::size_t line = file_.lineOf(section, key);
        error_ = line > 0 ? ConfigErrorText(path_, {line, message}) : path_ + ": " + message;
        return false;
    }

    const std::string& path_;
    const ConfigFile& file_;
    std::string& error_;
};

// Checks File's keys and reads them into Config, each refusal naming Path and the line.
bool ConfigFromFile(const std::string& path, const ConfigFile& file, MarketConfig& config,
                    std::string& error) {
    // Unknown keys are checked before any value is read, so a misspelt key is reported even when
    // other values are also wrong.
    ConfigFile::Error failure;
    if (!CheckKnownKeys(file, Known(), failure)) {
        error = ConfigErrorText(path, failure);
        return false;
    }
    const ConfigReader read(path, file, error);
    config.path = path;
    // True when either key is present, whatever its value.
    config.hasSources =
        file.value("sources", "demand").has_value() || file.value("sources", "supply").has_value();
    config.demandSources = read.list("sources", "demand");
    config.supplySources = read.list("sources", "supply");
    config.keywordFiles = read.list("files", "keywords");
    config.supplyFiles = read.list("files", "supply");
    // Country and language are lowercased through QString, so "US" becomes "us". An empty value
    // leaves the optional unset.
    std::string text;
    read.text("market", "country", text);
    if (!text.empty())
        config.country = QString::fromStdString(text).toLower().toStdString();
    // text() leaves Out untouched when a value is empty, so without this clear a country read
    // earlier would also become the language.
    text.clear();
    read.text("market", "language", text);
    if (!text.empty())
        config.language = QString::fromStdString(text).toLower().toStdString();
    read.text("dataforseo", "base_url", config.dataforseoUrl);
    read.text("serpapi", "base_url", config.serpapiUrl);
    read.text("wikipedia", "base_url", config.wikipediaUrl);
    read.text("google_ads", "base_url", config.googleAdsUrl);
    read.text("google_ads", "token_url", config.googleTokenUrl);
    read.text("google_ads", "customer_id", config.googleCustomerId);
    read.text("google_ads", "login_customer_id", config.googleLoginCustomerId);
    read.text("google_ads", "client_id", config.googleClientId);
    read.text("google_ads", "api_version", config.googleAdsApiVersion);
    read.text("cache", "folder", config.cacheFolder);
    read.text("signals", "weak_spot_file", config.weakSpotFile);

    // These checks run only after every copy above, in this order, and && stops at the first
    // failure. Only one error is reported, and Config may already hold values copied before the
    // failing key. For example, the spending caps take 0 to 1e6, while difficulty and top_ten take
    // only 0 or 1.
    return read.ids(config.demandSources, &IsDemandSourceId, "sources", "demand") &&
           read.ids(config.supplySources, &IsSupplySourceId, "sources", "supply") &&
           read.url(config.dataforseoUrl, "dataforseo", "base_url") &&
           read.url(config.serpapiUrl, "serpapi", "base_url") &&
           read.url(config.wikipediaUrl, "wikipedia", "base_url") &&
           read.url(config.googleAdsUrl, "google_ads", "base_url") &&
           read.url(config.googleTokenUrl, "google_ads", "token_url") &&
           read.amount("serpapi", "price_per_search_usd", 0, 100, config.serpapiPriceUsd) &&
           read.amount("spending", "run_cap_usd", 0, 1e6, config.runCapUsd) &&
           read.amount("spending", "day_cap_usd", 0, 1e6, config.dayCapUsd) &&
           read.amount("spending", "month_cap_usd", 0, 1e6, config.monthCapUsd) &&
           read.whole("cache", "demand_days", 0, 3650, config.demandDays) &&
           read.whole("cache", "supply_days", 0, 3650, config.supplyDays) &&
           read.whole("service", "max_suggestions", 1, 100000, config.maxSuggestions) &&
           read.whole("service", "lookup_timeout_seconds", 1, 3600, config.lookupTimeoutSeconds) &&
           read.whole("signals", "difficulty", 0, 1, config.difficultySource) &&
           read.whole("signals", "top_ten", 0, 1, config.topTenSource);
}

} // namespace

std::string ConfigFolder() {
    return EnvironmentFolder("XDG_CONFIG_HOME", "/.config") + "/corvendi";
}

std::string DefaultConfigPath() {
    return ConfigFolder() + "/market.conf";
}

// An empty XDG_RUNTIME_DIR counts as unset. encodeName turns the QString path into the local 8-bit
// file-name encoding.
std::string DefaultSocketPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QFile::encodeName(QDir(runtime).filePath(QStringLiteral("corvendi/market.sock")))
        .toStdString();
}

// Exact, case-sensitive match against a fixed list. "files", "dataforseo" and "synthetic" are
// valid in both the demand list and the supply list.
bool IsDemandSourceId(const std::string& id) {
    static const char* const ids[] = {"files", "dataforseo", "dataforseo-ads", "google-ads",
                                      "synthetic"};
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

bool IsSupplySourceId(const std::string& id) {
    static const char* const ids[] = {"files", "dataforseo", "serpapi", "wikipedia", "synthetic"};
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

const std::vector<KnownSection>& MarketConfigKeys() {
    return Known();
}

// The config is reset first, so any failure still leaves defaults and never the values of an
// earlier load. A missing file with mustExist false returns true with path left empty.
// ReadMarketConfigFile repeats the reset, which does no harm.
bool LoadMarketConfig(const std::string& path, bool mustExist, MarketConfig& config,
                      std::string& error) {
    config = MarketConfig{};
    config.cacheFolder = EnvironmentFolder("XDG_CACHE_HOME", "/.cache") + "/corvendi";
    ConfigFile file;
    bool found = false;
    if (!LoadConfigFile(path, file, found, error))
        return false;
    if (!found) {
        if (mustExist)
            error = path + ": no such file";
        return !mustExist;
    }
    return ReadMarketConfigFile(path, file, config, error);
}

// Resets on its own, so a parsed file can be checked regardless of what Config held before.
bool ReadMarketConfigFile(const std::string& path, const ConfigFile& file, MarketConfig& config,
                          std::string& error) {
    config = MarketConfig{};
    config.cacheFolder = EnvironmentFolder("XDG_CACHE_HOME", "/.cache") + "/corvendi";
    return ConfigFromFile(path, file, config, error);
}

} // namespace market
