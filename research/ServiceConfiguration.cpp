#include "research/ServiceConfiguration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>

namespace {

QString CapText(double usd) {
    return usd > 0 ? QString::number(usd, 'f', 2) : QString();
}

double ReadCap(const QSettings& settings, const QString& key) {
    bool ok = false;
    const double value = settings.value(key).toString().trimmed().toDouble(&ok);
    return ok && value > 0 ? value : 0.0;
}

// QSettings reads a single value as a string, several as a list.
QStringList ReadList(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    QStringList list = value.toStringList();
    if (list.isEmpty() && !value.toString().isEmpty())
        list.append(value.toString());
    list.removeAll(QString());
    return list;
}

void WriteOrRemove(QSettings& settings, const QString& key, const QString& value) {
    if (value.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, value);
}

void WriteList(QSettings& settings, const QString& key, const QStringList& list) {
    if (list.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, list);
}

} // namespace

QString ServiceConfigurationPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/corvendi/market.conf");
}

ServiceConfiguration ReadServiceConfiguration(const QString& path) {
    ServiceConfiguration configuration;
    if (!QFileInfo::exists(path))
        return configuration;
    const QSettings settings(path, QSettings::IniFormat);
    configuration.demand = ReadList(settings, QStringLiteral("sources/demand"));
    configuration.supply = ReadList(settings, QStringLiteral("sources/supply"));
    configuration.keywordFiles = ReadList(settings, QStringLiteral("files/keywords"));
    configuration.supplyFiles = ReadList(settings, QStringLiteral("files/supply"));
    configuration.country = settings.value(QStringLiteral("market/country")).toString();
    configuration.language = settings.value(QStringLiteral("market/language")).toString();
    configuration.runCapUsd = ReadCap(settings, QStringLiteral("spending/run_cap_usd"));
    configuration.dayCapUsd = ReadCap(settings, QStringLiteral("spending/day_cap_usd"));
    configuration.monthCapUsd = ReadCap(settings, QStringLiteral("spending/month_cap_usd"));
    configuration.googleAdsCustomerId =
        settings.value(QStringLiteral("google_ads/customer_id")).toString();
    configuration.googleAdsLoginCustomerId =
        settings.value(QStringLiteral("google_ads/login_customer_id")).toString();
    configuration.googleAdsClientId =
        settings.value(QStringLiteral("google_ads/client_id")).toString();
    configuration.googleAdsAuthUrl =
        settings.value(QStringLiteral("google_ads/auth_url")).toString();
    configuration.googleAdsTokenUrl =
        settings.value(QStringLiteral("google_ads/token_url")).toString();
    return configuration;
}

bool WriteServiceConfiguration(const QString& path, const ServiceConfiguration& configuration,
                               QString& error) {
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        error = QStringLiteral("cannot make the folder %1").arg(target.absolutePath());
        return false;
    }
    // The new file grows beside the old one, from a copy of it, and takes its place by a rename.
    QTemporaryFile next(target.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!next.open()) {
        error =
            QStringLiteral("cannot write in %1: %2").arg(target.absolutePath(), next.errorString());
        return false;
    }
    QFile old(path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read %1: %2").arg(path, old.errorString());
            return false;
        }
        next.write(old.readAll());
    }
    next.close();
    {
        QSettings settings(next.fileName(), QSettings::IniFormat);
        // An empty list of sources would read as none configured: the demo market.
        WriteList(settings, QStringLiteral("sources/demand"), configuration.demand);
        WriteList(settings, QStringLiteral("sources/supply"), configuration.supply);
        WriteList(settings, QStringLiteral("files/keywords"), configuration.keywordFiles);
        WriteList(settings, QStringLiteral("files/supply"), configuration.supplyFiles);
        WriteOrRemove(settings, QStringLiteral("market/country"), configuration.country);
        WriteOrRemove(settings, QStringLiteral("market/language"), configuration.language);
        WriteOrRemove(settings, QStringLiteral("spending/run_cap_usd"),
                      CapText(configuration.runCapUsd));
        WriteOrRemove(settings, QStringLiteral("spending/day_cap_usd"),
                      CapText(configuration.dayCapUsd));
        WriteOrRemove(settings, QStringLiteral("spending/month_cap_usd"),
                      CapText(configuration.monthCapUsd));
        WriteOrRemove(settings, QStringLiteral("google_ads/customer_id"),
                      configuration.googleAdsCustomerId);
        WriteOrRemove(settings, QStringLiteral("google_ads/login_customer_id"),
                      configuration.googleAdsLoginCustomerId);
        WriteOrRemove(settings, QStringLiteral("google_ads/client_id"),
                      configuration.googleAdsClientId);
        WriteOrRemove(settings, QStringLiteral("google_ads/auth_url"),
                      configuration.googleAdsAuthUrl);
        WriteOrRemove(settings, QStringLiteral("google_ads/token_url"),
                      configuration.googleAdsTokenUrl);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            error = QStringLiteral("cannot write %1").arg(next.fileName());
            return false;
        }
    }
    // rename() replaces the old file in one step, which QFile::rename does not.
    if (std::rename(QFile::encodeName(next.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        error = QStringLiteral("cannot replace %1").arg(path);
        return false;
    }
    next.setAutoRemove(false);
    return true;
}
