#include "dataservice/DataSourcesText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

const char* const kNoService = "No data service: see Data sources";
// The service started for the window would not start: Data sources shows why.
const char* const kServiceRefused = "The data service refused to start: see Data sources";
const char* const kDemo = "Demo data (synthetic)";
const char* const kNoSources = "No data sources: see Data sources";
const char* const kFilesId = "files";

// The user's files answer only while the service has read one of them: a list emptied in the
// Data sources dialog, or files that could not be opened, leave the source with nothing.
bool AnyFileRead(const QJsonArray& files) {
    return std::any_of(files.begin(), files.end(), [](const QJsonValue& file) {
        return file.toObject().value(QLatin1String("error")).toString().isEmpty();
    });
}

// The sources of one side that can answer, in the service's order.
QJsonArray Answering(const QJsonArray& sources, bool filesRead) {
    QJsonArray answering;
    for (const QJsonValue& source : sources)
        if (filesRead ||
            source.toObject().value(QLatin1String("id")).toString() != QLatin1String(kFilesId))
            answering.append(source);
    return answering;
}

// "Keyword file missing: kw.csv": the listed files the service could not open, by name, keyword
// files first (the ones the Data sources dialog lists); empty when none is missing.
QString MissingFiles(const QJsonArray& files) {
    for (const char* kind : {"keywords", "supply"}) {
        QStringList names;
        for (const QJsonValue& value : files) {
            const QJsonObject file = value.toObject();
            if (file.value(QLatin1String("kind")).toString() == QLatin1String(kind) &&
                !file.value(QLatin1String("error")).toString().isEmpty())
                names.append(QFileInfo(file.value(QLatin1String("path")).toString()).fileName());
        }
        if (names.isEmpty())
            continue;
        const QString what = QLatin1String(kind) == QLatin1String("keywords")
                                 ? QStringLiteral("Keyword file")
                                 : QStringLiteral("Supply file");
        return what +
               (names.size() == 1 ? QStringLiteral(" missing: ") : QStringLiteral("s missing: ")) +
               names.join(QStringLiteral(", "));
    }
    return {};
}

// The sources of one side, in the service's order, each named once across both sides. The
// user's own files read as such in a sentence.
void AddSources(const QJsonArray& sources, QStringList& names) {
    for (const QJsonValue& source : sources) {
        const QJsonObject entry = source.toObject();
        QString name = entry.value(QLatin1String("label")).toString();
        if (entry.value(QLatin1String("id")).toString() == QLatin1String(kFilesId))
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

// The sources that can answer, named as a sentence; empty when none can (the files alone are
// listed, and none of them is read).
QString SourcesNamed(const QJsonObject& status, bool filesRead) {
    const QJsonArray demand = Answering(status.value(QLatin1String("demand")).toArray(), filesRead);
    const QJsonArray supply = Answering(status.value(QLatin1String("supply")).toArray(), filesRead);
    const bool anyListed = !status.value(QLatin1String("demand")).toArray().isEmpty() ||
                           !status.value(QLatin1String("supply")).toArray().isEmpty();
    if (anyListed && demand.isEmpty() && supply.isEmpty())
        return {};
    // "Demo data" only when nothing but the demo market answers: the user's file figures
    // beside synthetic ones are named both, so neither passes for the other.
    if (OnlySynthetic(demand) && OnlySynthetic(supply))
        return QString::fromLatin1(kDemo);
    QStringList names;
    AddSources(demand, names);
    AddSources(supply, names);
    return QStringLiteral("Data: ") + names.join(QStringLiteral(" \u00b7 "));
}

QString Dollars(double amount) {
    return QStringLiteral("$") + QString::number(amount, 'f', 2);
}

// The month's spending against its cap, said only while the sources in use cost something: a
// run of 1,000 terms has a price. No cap (0 or none) leaves the amount alone.
QString MonthSpending(const QJsonObject& spending) {
    if (spending.value(QLatin1String("run_of_1000_terms_usd")).toDouble() <= 0)
        return {};
    const double month = spending.value(QLatin1String("month_usd")).toDouble();
    const double cap = spending.value(QLatin1String("month_cap_usd")).toDouble();
    QString text = QStringLiteral(" \u00b7 ") + Dollars(month);
    if (cap > 0)
        text += QStringLiteral(" of ") + Dollars(cap);
    return text + QStringLiteral(" this month");
}

} // namespace

DataSourcesText DataSourcesTextFor(const ServiceReply& reply) {
    if (!reply.answered)
        return {true,
                QString::fromLatin1(reply.refusal.isEmpty() ? kNoService : kServiceRefused),
                {},
                {}};
    if (reply.status != 200)
        return {}; // a service of another build, which knows only the two page requests
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject status = document.object();
    const QJsonArray files = status.value(QLatin1String("files")).toArray();
    const QString sources = SourcesNamed(status, AnyFileRead(files));

    // What keeps the figures from coming goes first: a file gone, then what the last run met.
    QString shown = MissingFiles(files);
    if (shown.isEmpty())
        shown = LastRunTrouble(status.value(QLatin1String("last_run")).toObject(),
                               status.value(QLatin1String("providers")).toArray());
    const QString spending =
        sources.isEmpty() ? QString()
                          : MonthSpending(status.value(QLatin1String("spending")).toObject());
    if (shown.isEmpty())
        shown = sources.isEmpty() ? QString::fromLatin1(kNoSources) : sources + spending;
    return {true, shown, sources, spending};
}

QString FromTheNextRun(const QString& sources) {
    return sources + QStringLiteral(" (from the next run)");
}
