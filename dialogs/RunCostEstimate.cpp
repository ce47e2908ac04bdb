/*
 * Turns the status body's spending object into a base price plus separately priced extra sources,
 * and prices a run as the base plus whichever extras are chosen. text checks known first, so an
 * unread status never shows a figure.
 */
#include "dialogs/RunCostEstimate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

// Linear search: with two entries of one key the first is returned; the pointer lapses when extras
// changes.
const RunCostEstimate::Extra* RunCostEstimate::extra(const QString& key) const {
    const auto found =
        std::find_if(extras.begin(), extras.end(), [&](const Extra& e) { return e.key == key; });
    return found == extras.end() ? nullptr : &*found;
}

// Example: a base of 1.50 with an extra of 0.61 chosen gives 2.11; a chosen key with no entry adds
// nothing.
double RunCostEstimate::runOf1000TermsUsd(const QStringList& chosenKeys) const {
    double cost = withoutExtrasUsd;
    for (const Extra& e : extras)
        if (chosenKeys.contains(e.key))
            cost += e.runOf1000TermsUsd;
    return cost;
}

QString RunCostEstimate::text(const QStringList& chosenKeys) const {
    if (!known)
        return QStringLiteral("unknown: the data service does not tell its prices");
    const double cost = runOf1000TermsUsd(chosenKeys);
    const QString amount =
        cost > 0 ? QStringLiteral("about $%1").arg(cost, 0, 'f', 2) : QStringLiteral("nothing");
    return QStringLiteral("A run of 1,000 terms costs %1 (prices of %2)")
        .arg(amount, pricesChecked.isEmpty() ? QStringLiteral("an unknown day") : pricesChecked);
}

RunCostEstimate RunCostEstimateFrom(const QByteArray& status) {
    RunCostEstimate estimate;
    const QJsonObject spending =
        QJsonDocument::fromJson(status).object().value(QLatin1String("spending")).toObject();
    const QJsonValue run = spending.value(QLatin1String("run_of_1000_terms_usd"));
    // A body that is not JSON, or lacks spending or its figure, ends here with known false and no
    // cost.
    if (!run.isDouble())
        return estimate;
    estimate.known = true;
    estimate.pricesChecked = spending.value(QLatin1String("prices_checked")).toString();
    // The service's figure holds the extra sources it counts now: what is left is the price
    // of the Demand and Supply sources alone.
    estimate.withoutExtrasUsd = run.toDouble();
    for (const QJsonValue& value : spending.value(QLatin1String("extra_sources")).toArray()) {
        const QJsonObject entry = value.toObject();
        RunCostEstimate::Extra extra{entry.value(QLatin1String("key")).toString(),
                                     entry.value(QLatin1String("label")).toString(),
                                     entry.value(QLatin1String("run_of_1000_terms_usd")).toDouble(),
                                     entry.value(QLatin1String("counted")).toBool()};
        if (extra.key.isEmpty())
            continue;
        // A figure of 2.11 that holds a counted 0.61 leaves a base of 1.50, and choosing that
        // extra again restores 2.11.
        if (extra.counted)
            estimate.withoutExtrasUsd -= extra.runOf1000TermsUsd;
        estimate.extras.push_back(extra);
    }
    // Counted extras larger than the service's figure would leave a negative base; it is held at
    // 0.
    estimate.withoutExtrasUsd = std::max(0.0, estimate.withoutExtrasUsd);
    return estimate;
}
