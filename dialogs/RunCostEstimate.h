#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// What a run of 1,000 terms costs by the providers' documented prices, as the data service's
// status tells it, and what it would cost with other extra sources turned on. The service
// prices only the Demand and Supply sources it uses now; the extra sources it prices each on
// its own, so that their choice can be shown before it is written.
struct RunCostEstimate {
    struct Extra {
        QString key;   // "difficulty": its key in [signals]
        QString label; // "DataForSEO Labs keyword difficulty"
        double runOf1000TermsUsd = 0;
        bool counted = false; // in the service's run cost now
    };

    bool known = false; // the service told the prices
    double withoutExtrasUsd = 0;
    QString pricesChecked; // "2026-12-13"
    std::vector<Extra> extras;

    // Null when the service did not name the key.
    const Extra* extra(const QString& key) const;
    // What a run costs with the extra sources of ChosenKeys turned on.
    double runOf1000TermsUsd(const QStringList& chosenKeys) const;
    // "A run of 1,000 terms costs about $2.11 (prices of 2026-12-13)".
    QString text(const QStringList& chosenKeys) const;
};

// From the body of GET /corvendi/status; empty or foreign bodies give an estimate not known.
RunCostEstimate RunCostEstimateFrom(const QByteArray& status);
