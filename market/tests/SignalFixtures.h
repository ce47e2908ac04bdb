/*
 * Fixture parses a JSON file from the signals data folder into its top-level object. Months builds
 * a MonthlySearches from plain counts, and SearchesOf reads the counts back in the order months()
 * gives them.
 */
#pragma once

#include "signals/MonthlySearches.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Provider answers in their documented shapes, kept under tests/data/signals/, and months built
// for rule tables.
namespace signal_test {

inline QJsonObject Fixture(const std::string& name) {
    QFile file(QStringLiteral(CORVENDI_MARKET_TEST_DATA "/signals/") +
               QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open fixture " << name;
        return {};
    }
    // A parse error fails the check, but the function still returns, giving an empty object when
    // the text is not a JSON object.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << name << ": " << error.errorString().toStdString();
    return document.object();
}

// The searches of consecutive months, oldest first, ending with Newest.
inline market::MonthlySearches Months(const std::vector<long long>& searches,
                                      market::YearMonth newest = {2026, 12}) {
    std::vector<market::MonthCount> entries;
    const int last = market::MonthIndex(newest);
    for (std::size_t i = 0; i < searches.size(); ++i) {
        // The last value gets index last and each earlier one steps back a month: three counts
        // take last-2, last-1 and last.
        const int index = last - static_cast<int>(searches.size() - 1 - i);
        entries.push_back({market::MonthFromIndex(index), searches[i]});
    }
    return market::MonthlySearches::FromEntries(std::move(entries));
}

inline std::vector<long long> SearchesOf(const market::MonthlySearches& months) {
    std::vector<long long> out;
    for (const market::MonthCount& month : months.months())
        out.push_back(month.searches);
    return out;
}

} // namespace signal_test
