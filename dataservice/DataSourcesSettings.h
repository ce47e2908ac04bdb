#pragma once

#include "dataservice/ServiceSettingsClient.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The keys of market.conf the Data sources dialog edits, as values it can show: which providers
// answer Demand and Supply, the user's keyword files, the market, the spending caps, the extra
// sources of the signals and the Google Ads account and sign-in addresses. They are read from
// the service's settings and go back to it as changes of single keys, so that every key the
// dialog does not show, and every key it shows unchanged, stays as the user wrote it.
struct DataSourcesSettings {
    QStringList demand; // provider ids, first answer wins; empty: the demo market
    QStringList supply;
    QStringList keywordFiles;
    QStringList supplyFiles;
    QString country; // empty: the one the program's request names
    QString language;
    double runCapUsd = 0; // 0: no cap
    double dayCapUsd = 0;
    double monthCapUsd = 0;
    // The extra, paid sources of the signals: keyword difficulty and the first page of results.
    bool difficultySource = false;
    bool topTenSource = false;
    QString googleAdsCustomerId;
    QString googleAdsLoginCustomerId;
    QString googleAdsClientId;
    // Where the window signs in and where the service trades the sign-in for access tokens;
    // empty: Google's own. Tests point them at a fake.
    QString googleAdsAuthUrl;
    QString googleAdsTokenUrl;

    bool operator==(const DataSourcesSettings&) const = default;
};

// "$XDG_CONFIG_HOME/corvendi/market.conf" (~/.config when the variable is unset).
QString ServiceConfigurationPath();

DataSourcesSettings ReadDataSourcesSettings(const ServiceSettingsView& view);

// The keys whose text differs between Before and After, as ServiceSettingsClient::change takes
// them: {"section": {"key": "text" or null}}, null removing the key. Empty when nothing changed.
QJsonObject DataSourcesChanges(const DataSourcesSettings& before, const DataSourcesSettings& after);

// False with Error when a list item holds a comma, which would read back as two items.
bool ListsFit(const DataSourcesSettings& settings, QString& error);

// market.conf's keys as the file holds them, for a dialog that finds no service to ask: the
// same shape the service gives, without word of the secrets. An unreadable or missing file
// gives no keys.
ServiceSettingsView ReadSettingsFile(const QString& path);
