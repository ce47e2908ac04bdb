#pragma once

#include <QString>
#include <vector>

// A logarithmic scale over whole decades. Counts of 0 have no place on a logarithmic scale, so
// when a 0 is to be shown the axis gets one more tick, labelled "0", a decade below the lowest
// decade, and every value of 0 or less sits on it.
class LogAxis {
public:
    struct Tick {
        double fraction; // 0 at the low end of the axis, 1 at the high end
        QString label;
    };

    // An axis that holds every value from SmallestPositive to Largest (a SmallestPositive of 0
    // or less means no value above 0), plus 0 when ShowZero is set.
    static LogAxis covering(double smallestPositive, double largest, bool showZero);

    // Where Value lies along the axis, 0 to 1; values off the axis are held to its ends.
    double fraction(double value) const;

    // The labelled ticks, low to high: the "0" tick when there is one, then every Step-th decade
    // (Step 1 labels every decade), always including the lowest decade.
    std::vector<Tick> ticks(int step = 1) const;
    // The unlabelled ticks at 2 to 9 times each decade.
    std::vector<double> minorFractions() const;

    int decades() const { return highDecade_ - lowDecade_ + (showZero_ ? 1 : 0); }
    bool showsZero() const { return showZero_; }

private:
    int lowDecade_ = 0;
    int highDecade_ = 1;
    bool showZero_ = false;
};

// A count as a short tick label: 1, 10, 100, 1k, 10k, 100k, 1M, ... 1T, then 1e15 and so on;
// below 1: 0.1, 0.01, 0.001, then 1e-4 and so on.
QString DecadeLabel(int decade);
