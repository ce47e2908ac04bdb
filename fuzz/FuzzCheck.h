#pragma once

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

// A property that does not hold ends the run the way a crash does, so that libFuzzer keeps
// the input that broke it and scripts/fuzz.sh reports it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "Property failed at %s:%d: %s\n", __FILE__, __LINE__,             \
                         #condition);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Prints two texts that should have been equal before a failed check stops the run.
inline bool SameText(const QByteArray& got, const QByteArray& expected) {
    if (got == expected)
        return true;
    std::fprintf(stderr, "got      (%lld bytes): %s\nexpected (%lld bytes): %s\n",
                 static_cast<long long>(got.size()), got.toPercentEncoding(" ").constData(),
                 static_cast<long long>(expected.size()),
                 expected.toPercentEncoding(" ").constData());
    return false;
}
