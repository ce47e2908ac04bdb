#pragma once

#include "config/ConfigFile.h"

#include <QString>
#include <QStringList>

// The data service's configuration file, market.conf, as the Data sources dialog edits it: which
// providers answer Demand and Supply, the user's keyword files, the market, the spending caps,
// the extra sources of the signals and the Google Ads account and sign-in addresses. Every other
// key of the file (addresses, cache settings) is kept as it was.
struct ServiceConfiguration {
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

    bool operator==(const ServiceConfiguration&) const = default;
};

// "$XDG_CONFIG_HOME/corvendi/market.conf" (~/.config when the variable is unset).
QString ServiceConfigurationPath();

// What Path holds; a missing or unreadable file gives the empty configuration.
ServiceConfiguration ReadServiceConfiguration(const QString& path);

// Replaces Path in one step with a file holding Configuration and every other key the old file
// had: a reader sees the old file or the new one, never a part. False with Error set when it
// cannot be written; the old file is then untouched.
bool WriteServiceConfiguration(const QString& path, const ServiceConfiguration& configuration,
                               QString& error);

// Reads and parses one of the data service's files (market.conf, the credentials file) by the
// service's own rules; a missing file is empty. False with Error when it cannot be read or
// breaks the rules, naming the line but never what it holds: then it is not to be replaced,
// which would lose what it holds.
bool ReadServiceFile(const QString& path, market::ConfigFile& file, QString& error);
