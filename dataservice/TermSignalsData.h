#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A term's signals as the program receives them from the data service: each part either holds
// its value and names its source, or says why it is unknown. Unknown is never 0 or empty: a
// term without monthly figures has no trend, not a flat one.
template <typename T> struct SignalPart {
    std::optional<T> value;
    QString source;             // who gave it: a provider, a file, "synthetic", "term words"
    QString unknownWhy;         // set when value is empty
    std::optional<int> ageDays; // how old the answer it came from is, when the service says

    bool known() const { return value.has_value(); }
};

struct MonthSearches {
    int year = 0;
    int month = 0; // 1 to 12
    long long searches = 0;

    int index() const { return year * 12 + month - 1; } // months since year 0, for ordering
};

struct SeasonPeak {
    int year = 0;
    int month = 0;
    double ratio = 0; // the peak over the 12-month mean
    bool seasonal = false;
    QString text; // "Dec, 2.4x"
};

struct TopResult {
    int position = 0;
    QString domain;
    QString url;
    QString title;
    bool weakSpot = false;
    bool titleLacksTermWord = false;
};

struct TopTen {
    std::vector<TopResult> results;
    int weakSpots = 0;
    int present = 0;
    QString text; // "3/10"
};

struct TrendReading {
    long long percent = 0;
    QString text; // "+35 %"
};

struct IntentGuess {
    QString intent; // "informational", "commercial", "transactional", "navigational"
    bool guessed = false;
};

struct TermSignalsData {
    QString term;
    SignalPart<std::vector<MonthSearches>> months; // oldest first
    SignalPart<TrendReading> trend;
    SignalPart<SeasonPeak> season;
    SignalPart<TopTen> topTen;
    SignalPart<IntentGuess> intent;
    SignalPart<bool> question;
    SignalPart<QStringList> peopleAlsoAsk;
    SignalPart<int> difficulty; // 0 to 100, from an extra source the user turns on
    QString demandSource;
    QString supplySource;
    std::optional<int> ageDays;         // how old the cached figures are
    std::optional<long long> fetchedAt; // seconds since the epoch
};
