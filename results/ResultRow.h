#pragma once

#include <QByteArray>
#include <QList>

// One researched term. The values grow at the end: Demand, then Supply, then Profitability.
// A row that a run is still building holds fewer than three.
struct ResultRow {
    enum Value { Demand = 0, Supply = 1, Profitability = 2 };

    // A Supply the search page gave no count for, and a Profitability that cannot be worked out
    // because the Demand or the Supply is not known.
    static constexpr const char* kUnknown = "?";

    QByteArray topic;
    QList<QByteArray> values;

    bool hasValue(int index) const { return index >= 0 && index < values.size(); }
    // The value, or nullptr when the row does not hold it.
    const QByteArray* value(int index) const { return hasValue(index) ? &values[index] : nullptr; }
};
