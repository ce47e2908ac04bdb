#include "config/MarketConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace market {

namespace {

std::string EnvironmentFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + fallbackBelowHome;
}

// QSettings reads "a, b" as a list and "a" as a string; both mean a list here.
std::vector<std::string> ReadList(const QSettings& settings, const char* key) {
    std::vector<std::string> out;
    const QVariant value = settings.value(key);
    QStringList items = value.toStringList();
    if (items.isEmpty() && !value.toString().isEmpty())
        items = value.toString().split(',');
    for (const QString& item : items) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            out.push_back(trimmed.toStdString());
    }
    return out;
}

void ReadText(const QSettings& settings, const char* key, std::string& out) {
    const QString value = settings.value(key).toString().trimmed();
    if (!value.isEmpty())
        out = value.toStdString();
}

// Empty keeps the default; anything else must read as a number in [low, high].
bool ReadNumber(const QSettings& settings, const char* key, double low, double high, double& out,
                std::string& error) {
    const QString text = settings.value(key).toString().trimmed();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value < low || value > high) {
        error = std::string(key) + " wants a number from " + QString::number(low).toStdString() +
                " to " + QString::number(high).toStdString() + ", not \"" + text.toStdString() +
                "\"";
        return false;
    }
    out = value;
    return true;
}

bool ReadWhole(const QSettings& settings, const char* key, int low, int high, int& out,
               std::string& error) {
    double value = out;
    if (!ReadNumber(settings, key, low, high, value, error))
        return false;
    out = static_cast<int>(value);
    return true;
}

bool CheckIds(const std::vector<std::string>& ids, bool (*known)(const std::string&),
              const char* key, std::string& error) {
    for (const std::string& id : ids)
        if (!known(id)) {
            error = std::string(key) + " names an unknown source \"" + id + "\"";
            return false;
        }
    return true;
}

// A base URL must be http or https: a typing slip must not send requests somewhere odd.
bool CheckUrl(const std::string& url, const char* key, std::string& error) {
    if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0)
        return true;
    error = std::string(key) + " wants an http:// or https:// address, not \"" + url + "\"";
    return false;
}

} // namespace

std::string ConfigFolder() {
    return EnvironmentFolder("XDG_CONFIG_HOME", "/.config") + "/corvendi";
}

std::string DefaultConfigPath() {
    return ConfigFolder() + "/market.conf";
}

std::string DefaultSocketPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QFile::encodeName(QDir(runtime).filePath(QStringLiteral("corvendi/market.sock")))
        .toStdString();
}

bool IsDemandSourceId(const std::string& id) {
    static const char* const ids[] = {"files", "dataforseo", "dataforseo-ads", "google-ads",
                                      "synthetic"};
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

bool IsSupplySourceId(const std::string& id) {
    static const char* const ids[] = {"files", "dataforseo", "serpapi", "wikipedia", "synthetic"};
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

bool LoadMarketConfig(const std::string& path, bool mustExist, MarketConfig& config,
                      std::string& error) {
    config = MarketConfig{};
    config.cacheFolder = EnvironmentFolder("XDG_CACHE_HOME", "/.cache") + "/corvendi";
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.exists()) {
        if (mustExist) {
            error = path + ": no such file";
            return false;
        }
        return true;
    }
    if (!info.isFile() || !info.isReadable()) {
        error = path + ": not a readable file";
        return false;
    }
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        error = path + ": not an INI file";
        return false;
    }
    config.path = path;
    config.hasSources = settings.contains("sources/demand") || settings.contains("sources/supply");
    config.demandSources = ReadList(settings, "sources/demand");
    config.supplySources = ReadList(settings, "sources/supply");
    config.keywordFiles = ReadList(settings, "files/keywords");
    config.supplyFiles = ReadList(settings, "files/supply");
    std::string text;
    ReadText(settings, "market/country", text);
    if (!text.empty())
        config.country = QString::fromStdString(text).toLower().toStdString();
    text.clear();
    ReadText(settings, "market/language", text);
    if (!text.empty())
        config.language = QString::fromStdString(text).toLower().toStdString();
    ReadText(settings, "dataforseo/base_url", config.dataforseoUrl);
    ReadText(settings, "serpapi/base_url", config.serpapiUrl);
    ReadText(settings, "wikipedia/base_url", config.wikipediaUrl);
    ReadText(settings, "google_ads/base_url", config.googleAdsUrl);
    ReadText(settings, "google_ads/token_url", config.googleTokenUrl);
    ReadText(settings, "google_ads/customer_id", config.googleCustomerId);
    ReadText(settings, "google_ads/login_customer_id", config.googleLoginCustomerId);
    ReadText(settings, "google_ads/client_id", config.googleClientId);
    ReadText(settings, "google_ads/api_version", config.googleAdsApiVersion);
    ReadText(settings, "cache/folder", config.cacheFolder);
    ReadText(settings, "signals/weak_spot_file", config.weakSpotFile);

    const bool ok =
        CheckIds(config.demandSources, &IsDemandSourceId, "[sources] demand", error) &&
        CheckIds(config.supplySources, &IsSupplySourceId, "[sources] supply", error) &&
        CheckUrl(config.dataforseoUrl, "[dataforseo] base_url", error) &&
        CheckUrl(config.serpapiUrl, "[serpapi] base_url", error) &&
        CheckUrl(config.wikipediaUrl, "[wikipedia] base_url", error) &&
        CheckUrl(config.googleAdsUrl, "[google_ads] base_url", error) &&
        CheckUrl(config.googleTokenUrl, "[google_ads] token_url", error) &&
        ReadNumber(settings, "serpapi/price_per_search_usd", 0, 100, config.serpapiPriceUsd,
                   error) &&
        ReadNumber(settings, "spending/run_cap_usd", 0, 1e6, config.runCapUsd, error) &&
        ReadNumber(settings, "spending/day_cap_usd", 0, 1e6, config.dayCapUsd, error) &&
        ReadNumber(settings, "spending/month_cap_usd", 0, 1e6, config.monthCapUsd, error) &&
        ReadWhole(settings, "cache/demand_days", 0, 3650, config.demandDays, error) &&
        ReadWhole(settings, "cache/supply_days", 0, 3650, config.supplyDays, error) &&
        ReadWhole(settings, "service/max_suggestions", 1, 100000, config.maxSuggestions, error) &&
        ReadWhole(settings, "service/lookup_timeout_seconds", 1, 3600, config.lookupTimeoutSeconds,
                  error);
    if (!ok)
        error = path + ": " + error;
    return ok;
}

} // namespace market
