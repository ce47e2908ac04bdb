#include "research/DataSourcesText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

const char* const kNoService = "No data service: see Data sources";
const char* const kDemo = "Demo data (synthetic)";

// The sources of one side, in the service's order, each named once across both sides. The
// user's own files read as such in a sentence.
void AddSources(const QJsonArray& sources, QStringList& names) {
    for (const QJsonValue& source : sources) {
        const QJsonObject entry = source.toObject();
        QString name = entry.value(QLatin1String("label")).toString();
        if (entry.value(QLatin1String("id")).toString() == QLatin1String("files"))
            name = QStringLiteral("your keyword files");
        if (name.isEmpty())
            name = entry.value(QLatin1String("id")).toString();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
}

// True when the side lists no source but the demo market (or none at all).
bool OnlySynthetic(const QJsonArray& sources) {
    return std::all_of(sources.begin(), sources.end(), [](const QJsonValue& source) {
        return source.toObject().value(QLatin1String("id")).toString() ==
               QLatin1String("synthetic");
    });
}

QString TermsWithoutCount(qint64 count) {
    return count == 1 ? QStringLiteral("1 term without a count")
                      : QStringLiteral("%1 terms without a count").arg(count);
}

// What went wrong in the last run, if anything: a spending cap, or failing providers.
QString LastRunTrouble(const QJsonObject& lastRun, const QJsonArray& providers) {
    const qint64 missing = lastRun.value(QLatin1String("terms_without_count")).toInteger();
    if (!lastRun.value(QLatin1String("cap_reached")).toString().isEmpty())
        return QStringLiteral("Spending cap reached: ") + TermsWithoutCount(missing);
    const QJsonArray failing = lastRun.value(QLatin1String("failing")).toArray();
    if (failing.isEmpty())
        return {};
    QStringList parts;
    for (const QJsonValue& value : failing) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(QLatin1String("id")).toString();
        QString name = id;
        for (const QJsonValue& provider : providers)
            if (provider.toObject().value(QLatin1String("id")).toString() == id)
                name = provider.toObject().value(QLatin1String("label")).toString(id);
        const QString reason = entry.value(QLatin1String("reason")).toString();
        parts.append(reason.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, reason));
    }
    QString text = QStringLiteral("Failing: ") + parts.join(QStringLiteral(", "));
    if (missing > 0)
        text += QStringLiteral(": ") + TermsWithoutCount(missing);
    return text;
}

} // namespace

DataSourcesText DataSourcesTextFor(const ServiceReply& reply) {
    if (!reply.answered)
        return {true, QString::fromLatin1(kNoService)};
    if (reply.status != 200)
        return {}; // a service of another build, which knows only the two page requests
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject status = document.object();

    const QString trouble = LastRunTrouble(status.value(QLatin1String("last_run")).toObject(),
                                           status.value(QLatin1String("providers")).toArray());
    if (!trouble.isEmpty())
        return {true, trouble};
    const QJsonArray demand = status.value(QLatin1String("demand")).toArray();
    const QJsonArray supply = status.value(QLatin1String("supply")).toArray();
    // "Demo data" only when nothing but the demo market answers: the user's file figures
    // beside synthetic ones are named both, so neither passes for the other.
    if (OnlySynthetic(demand) && OnlySynthetic(supply))
        return {true, QString::fromLatin1(kDemo)};
    QStringList names;
    AddSources(demand, names);
    AddSources(supply, names);
    return {true, QStringLiteral("Data: ") + names.join(QStringLiteral(" \u00b7 "))};
}
