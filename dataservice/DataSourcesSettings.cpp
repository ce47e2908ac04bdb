/*
 * Translates between market.conf's keys and the Data sources dialog's values.
 * ReadDataSourcesSettings turns a ServiceSettingsView, from the service or from ReadSettingsFile,
 * into DataSourcesSettings: it trims text, splits lists, and reads caps and switches as the
 * service reads them. DataSourcesChanges renders both the before and the after value into per-key
 * text through Keys and sends only the keys whose text differs. Lists are joined with ", " on the
 * way back, so ListsFit has to pass before changes are sent.
 */
#include "dataservice/DataSourcesSettings.h"

#include "config/ConfigFile.h"
#include "config/ConfigFileAccess.h"

#include <QFile>
#include <QStandardPaths>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

// A missing key and a blank one both read as empty.
QString Trimmed(const std::optional<QString>& value) {
    return value.value_or(QString()).trimmed();
}

// Zero or less gives empty text, which DataSourcesChanges sends as null to remove the key; 20
// gives "20.00".
QString CapText(double usd) {
    return usd > 0 ? QString::number(usd, 'f', 2) : QString();
}

// A cap the service would refuse reads as none here; the key keeps its text unless the user
// sets another.
double ReadCap(const ServiceSettingsView& view, const char* key) {
    // Unparsable, infinite, zero or negative text all read as 0, meaning no cap; "12.5" reads as
    // 12.5.
    bool ok = false;
    const double value =
        Trimmed(view.value(QStringLiteral("spending"), QLatin1String(key))).toDouble(&ok);
    return ok && std::isfinite(value) && value > 0 ? value : 0.0;
}

// An extra source is on only as the service reads it: a whole 1.
bool ReadOn(const ServiceSettingsView& view, const char* key) {
    // " 1 " counts because of the trim; "true" or "2" leave the source off.
    return Trimmed(view.value(QStringLiteral("signals"), QLatin1String(key))) == QLatin1String("1");
}

QString OnText(bool on) {
    return on ? QStringLiteral("1") : QString();
}

QStringList ReadList(const ServiceSettingsView& view, const char* section, const char* key) {
    QStringList list;
    const QString value =
        view.value(QLatin1String(section), QLatin1String(key)).value_or(QString());
    // The raw, untrimmed value goes to SplitConfigList, and each of its items becomes one entry; a
    // missing key gives an empty list.
    for (const std::string& item : market::SplitConfigList(value.toStdString()))
        list.append(QString::fromStdString(item));
    return list;
}

QString Setting(const ServiceSettingsView& view, const char* section, const char* key) {
    return Trimmed(view.value(QLatin1String(section), QLatin1String(key)));
}

// Each key the dialog edits with its text; empty removes the key.
std::vector<std::tuple<const char*, const char*, QString>>
Keys(const DataSourcesSettings& settings) {
    const QString comma = QStringLiteral(", ");
    // DataSourcesChanges pairs before and after entries by index, so this list must keep the same
    // order and length for every settings value.
    return {{"sources", "demand", settings.demand.join(comma)},
            {"sources", "supply", settings.supply.join(comma)},
            {"files", "keywords", settings.keywordFiles.join(comma)},
            {"files", "supply", settings.supplyFiles.join(comma)},
            {"market", "country", settings.country},
            {"market", "language", settings.language},
            {"spending", "run_cap_usd", CapText(settings.runCapUsd)},
            {"spending", "day_cap_usd", CapText(settings.dayCapUsd)},
            {"spending", "month_cap_usd", CapText(settings.monthCapUsd)},
            {"signals", "difficulty", OnText(settings.difficultySource)},
            {"signals", "top_ten", OnText(settings.topTenSource)},
            {"google_ads", "customer_id", settings.googleAdsCustomerId},
            {"google_ads", "login_customer_id", settings.googleAdsLoginCustomerId},
            {"google_ads", "client_id", settings.googleAdsClientId},
            {"google_ads", "auth_url", settings.googleAdsAuthUrl},
            {"google_ads", "token_url", settings.googleAdsTokenUrl}};
}

} // namespace

QString ServiceConfigurationPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/corvendi/market.conf");
}

DataSourcesSettings ReadDataSourcesSettings(const ServiceSettingsView& view) {
    DataSourcesSettings settings;
    settings.demand = ReadList(view, "sources", "demand");
    settings.supply = ReadList(view, "sources", "supply");
    settings.keywordFiles = ReadList(view, "files", "keywords");
    settings.supplyFiles = ReadList(view, "files", "supply");
    settings.country = Setting(view, "market", "country");
    settings.language = Setting(view, "market", "language");
    settings.runCapUsd = ReadCap(view, "run_cap_usd");
    settings.dayCapUsd = ReadCap(view, "day_cap_usd");
    settings.monthCapUsd = ReadCap(view, "month_cap_usd");
    settings.difficultySource = ReadOn(view, "difficulty");
    settings.topTenSource = ReadOn(view, "top_ten");
    settings.googleAdsCustomerId = Setting(view, "google_ads", "customer_id");
    settings.googleAdsLoginCustomerId = Setting(view, "google_ads", "login_customer_id");
    settings.googleAdsClientId = Setting(view, "google_ads", "client_id");
    settings.googleAdsAuthUrl = Setting(view, "google_ads", "auth_url");
    settings.googleAdsTokenUrl = Setting(view, "google_ads", "token_url");
    return settings;
}

// Only what changed goes to the service: a value shown as it was read keeps the user's own
// spelling ("2" stays "2", a cap the dialog could not read stays for the service to name).
QJsonObject DataSourcesChanges(const DataSourcesSettings& before,
                               const DataSourcesSettings& after) {
    const auto was = Keys(before);
    const auto now = Keys(after);
    QJsonObject changes;
    // Example: a run cap going from 0 to 5 sends {"spending": {"run_cap_usd": "5.00"}}, and going
    // back to 0 sends null there. A cap read as 2 renders "2.00" on both sides, so nothing is sent
    // and the file keeps its "2".
    for (std::size_t i = 0; i < now.size(); ++i) {
        const auto& [section, key, text] = now[i];
        if (std::get<2>(was[i]) == text)
            continue;
        // The section's object is copied out, extended and stored back, so several changed keys of
        // one section end up in a single object.
        QJsonObject keys = changes.value(QLatin1String(section)).toObject();
        keys.insert(QLatin1String(key),
                    text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text));
        changes.insert(QLatin1String(section), keys);
    }
    return changes;
}

bool ListsFit(const DataSourcesSettings& settings, QString& error) {
    // Stops at the first item holding a comma and names only that item.
    for (const QStringList* list :
         {&settings.demand, &settings.supply, &settings.keywordFiles, &settings.supplyFiles})
        for (const QString& item : *list)
            if (item.contains(QLatin1Char(','))) {
                error = QStringLiteral("%1 holds a comma, which market.conf's lists cannot hold; "
                                       "rename it")
                            .arg(item);
                return false;
            }
    return true;
}

ServiceSettingsView ReadSettingsFile(const QString& path) {
    market::ConfigFile file;
    bool found = false;
    std::string why;
    QJsonObject settings;
    // A file that is missing or fails to load leaves settings empty; found and why are not looked
    // at.
    if (market::LoadConfigFile(QFile::encodeName(path).toStdString(), file, found, why))
        for (const market::ConfigFile::Line& line : file.lines()) {
            // Only entry lines become keys; a later entry for the same section and key replaces
            // the earlier one.
            if (line.kind != market::ConfigFile::Line::Kind::Entry)
                continue;
            const QString section = QString::fromStdString(line.section);
            QJsonObject keys = settings.value(section).toObject();
            keys.insert(QString::fromStdString(line.key), QString::fromStdString(line.value));
            settings.insert(section, keys);
        }
    // The path is given even when no keys could be read.
    return ServiceSettingsView(
        QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("settings"), settings}});
}
