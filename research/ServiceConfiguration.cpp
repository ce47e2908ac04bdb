/*
 * Converts between market.conf and the dialog's ServiceConfiguration. Reading goes through
 * ReadServiceFile and FromFile, which turn each key into trimmed text, a list, a positive cap or
 * an on flag. Writing re-reads the file, rejects list items holding commas, then builds the same
 * table of keys with Keys from both the file's current values and the dialog's, and sets or
 * removes only the keys whose text differs. The result is then written over the file in one call.
 */
#include "research/ServiceConfiguration.h"

#include "config/ConfigFile.h"
#include "config/ConfigFileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <tuple>
#include <vector>

// market.conf is read and written by the service's own rules (market/config/ConfigFile.h): a
// value is the text after "=", nothing quoted or escaped, so that what the service reads is
// what the dialog wrote, and every line the dialog does not change stays as it was.

namespace {

using market::ConfigFile;

// An absent value reads as empty, and surrounding whitespace is always trimmed.
QString Text(const std::optional<std::string>& value) {
    return QString::fromStdString(value.value_or(std::string())).trimmed();
}

std::string Bytes(const QString& text) {
    return text.toStdString();
}

// Zero or a negative amount means no cap and gives empty text, which removes the key on write;
// 12.5 gives "12.50".
QString CapText(double usd) {
    return usd > 0 ? QString::number(usd, 'f', 2) : QString();
}

// Text that is not a number, or is infinite, NaN, zero or negative, reads as 0 (no cap); "abc"
// gives 0.
double ReadCap(const ConfigFile& file, const char* key) {
    bool ok = false;
    const double value = Text(file.value("spending", key)).toDouble(&ok);
    return ok && std::isfinite(value) && value > 0 ? value : 0.0;
}

// An extra source is on only as the service reads it: a whole 1.
bool ReadOn(const ConfigFile& file, const char* key) {
    // The text is trimmed first, so " 1 " counts as on, while "2", "01" or "true" read as off.
    return Text(file.value("signals", key)) == QLatin1String("1");
}

// Off gives empty text, so the key is removed rather than written as 0.
QString OnText(bool on) {
    return on ? QStringLiteral("1") : QString();
}

// A missing key gives an empty list.
QStringList ReadList(const ConfigFile& file, const char* section, const char* key) {
    QStringList list;
    for (const std::string& item : market::SplitConfigList(file.value(section, key).value_or("")))
        list.append(QString::fromStdString(item));
    return list;
}

// Reads every key Keys writes, so a value left unchanged gives the same text on both sides of the
// write's comparison.
ServiceConfiguration FromFile(const ConfigFile& file) {
    ServiceConfiguration configuration;
    configuration.demand = ReadList(file, "sources", "demand");
    configuration.supply = ReadList(file, "sources", "supply");
    configuration.keywordFiles = ReadList(file, "files", "keywords");
    configuration.supplyFiles = ReadList(file, "files", "supply");
    configuration.country = Text(file.value("market", "country"));
    configuration.language = Text(file.value("market", "language"));
    configuration.runCapUsd = ReadCap(file, "run_cap_usd");
    configuration.dayCapUsd = ReadCap(file, "day_cap_usd");
    configuration.monthCapUsd = ReadCap(file, "month_cap_usd");
    configuration.difficultySource = ReadOn(file, "difficulty");
    configuration.topTenSource = ReadOn(file, "top_ten");
    configuration.googleAdsCustomerId = Text(file.value("google_ads", "customer_id"));
    configuration.googleAdsLoginCustomerId = Text(file.value("google_ads", "login_customer_id"));
    configuration.googleAdsClientId = Text(file.value("google_ads", "client_id"));
    configuration.googleAdsAuthUrl = Text(file.value("google_ads", "auth_url"));
    configuration.googleAdsTokenUrl = Text(file.value("google_ads", "token_url"));
    return configuration;
}

// Each key the dialog edits with its text; empty removes the key.
std::vector<std::tuple<const char*, const char*, QString>>
Keys(const ServiceConfiguration& configuration) {
    // Lists are joined with ", ", so three ids are written as "a, b, c"; an empty list gives empty
    // text and removes the key.
    const QString comma = QStringLiteral(", ");
    return {{"sources", "demand", configuration.demand.join(comma)},
            {"sources", "supply", configuration.supply.join(comma)},
            {"files", "keywords", configuration.keywordFiles.join(comma)},
            {"files", "supply", configuration.supplyFiles.join(comma)},
            {"market", "country", configuration.country},
            {"market", "language", configuration.language},
            {"spending", "run_cap_usd", CapText(configuration.runCapUsd)},
            {"spending", "day_cap_usd", CapText(configuration.dayCapUsd)},
            {"spending", "month_cap_usd", CapText(configuration.monthCapUsd)},
            {"signals", "difficulty", OnText(configuration.difficultySource)},
            {"signals", "top_ten", OnText(configuration.topTenSource)},
            {"google_ads", "customer_id", configuration.googleAdsCustomerId},
            {"google_ads", "login_customer_id", configuration.googleAdsLoginCustomerId},
            {"google_ads", "client_id", configuration.googleAdsClientId},
            {"google_ads", "auth_url", configuration.googleAdsAuthUrl},
            {"google_ads", "token_url", configuration.googleAdsTokenUrl}};
}

// A list item holding a comma would read back as two.
bool ListsFit(const ServiceConfiguration& configuration, QString& error) {
    // All four lists are checked; the first item holding a comma is named in Error and ends the
    // check.
    for (const QStringList* list : {&configuration.demand, &configuration.supply,
                                    &configuration.keywordFiles, &configuration.supplyFiles})
        for (const QString& item : *list)
            if (item.contains(QLatin1Char(','))) {
                error = QStringLiteral("%1 holds a comma, which market.conf's lists cannot hold; "
                                       "rename it")
                            .arg(item);
                return false;
            }
    return true;
}

} // namespace

// The found flag is not passed on, so a missing file succeeds like a present one; only a failed
// load sets Error, from the loader's reason.
bool ReadServiceFile(const QString& path, ConfigFile& file, QString& error) {
    bool found = false;
    std::string why;
    if (!market::LoadConfigFile(QFile::encodeName(path).toStdString(), file, found, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    return true;
}

QString ServiceConfigurationPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/corvendi/market.conf");
}

ServiceConfiguration ReadServiceConfiguration(const QString& path) {
    ConfigFile file;
    QString error;
    // Any read failure gives the default configuration, so a broken file and an empty one read
    // alike.
    return ReadServiceFile(path, file, error) ? FromFile(file) : ServiceConfiguration();
}

bool WriteServiceConfiguration(const QString& path, const ServiceConfiguration& configuration,
                               QString& error) {
    const QFileInfo target(path);
    // The folder is made first so that a first write has somewhere to go; mkpath also succeeds
    // when it already exists.
    if (!QDir().mkpath(target.absolutePath())) {
        error = QStringLiteral("cannot make the folder %1").arg(target.absolutePath());
        return false;
    }
    ConfigFile file;
    // The file is read again at write time, so keys changed outside the dialog are kept; a file
    // that cannot be parsed stops the write instead of being replaced.
    if (!ReadServiceFile(path, file, error) || !ListsFit(configuration, error))
        return false;
    // Only what changed is written: a value the dialog shows as it was read keeps the user's
    // own spelling ("2" stays "2", a cap the dialog could not read stays for the service to
    // name).
    const auto before = Keys(FromFile(file));
    const auto after = Keys(configuration);
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Entries pair by index since both lists come from Keys; a cap written as "abc" reads as 0
        // and shows empty, and if left so it matches here and stays in the file.
        const auto& [section, key, text] = after[i];
        if (std::get<2>(before[i]) == text)
            continue;
        std::string why;
        // Empty text removes the key, so a cleared field leaves no empty assignment behind.
        if (text.isEmpty())
            file.remove(section, key);
        else if (!file.set(section, key, Bytes(text), why)) {
            error = QString::fromStdString(why);
            return false;
        }
    }
    std::string why;
    // The whole text replaces the file with mode 0600, readable and writable by its owner alone.
    if (!market::ReplaceConfigFile(QFile::encodeName(path).toStdString(), file.text(), 0600, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    return true;
}
