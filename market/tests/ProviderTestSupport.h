/*
 * Each helper turns a callback-based call on an HttpClient or ProviderClient into a blocking one:
 * the callback fulfils a promise, the test waits on its future for at most kLongestWait, and on
 * time-out it records a failure and returns a default-constructed answer or reading.
 */
#pragma once

#include "providers/HttpClient.h"
#include "providers/ProviderClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

// Waiting for the answers of the asynchronous provider classes, with a bound, so that a fault
// fails the test instead of hanging the suite.
namespace provider_test {

inline constexpr std::chrono::seconds kLongestWait{20};

// Limits that keep retries quick in tests but the rules the same.
inline market::ProviderClientLimits QuickLimits() {
    market::ProviderClientLimits limits;
    limits.maxRetries = 3;
    limits.firstBackoff = std::chrono::milliseconds(20);
    limits.longestBackoff = std::chrono::milliseconds(200);
    // Eight seconds is under the 20 seconds the helpers below wait.
    limits.longestLookup = std::chrono::seconds(8);
    return limits;
}

inline market::IncomingAnswer Send(market::HttpClient& http, market::OutgoingRequest request) {
    // Shared ownership keeps the promise alive inside the callback, so an answer that arrives
    // after the wait has given up still has a promise to set.
    auto promise = std::make_shared<std::promise<market::IncomingAnswer>>();
    auto future = promise->get_future();
    http.send(std::move(request),
              [promise](market::IncomingAnswer answer) { promise->set_value(std::move(answer)); });
    if (future.wait_for(kLongestWait) != std::future_status::ready) {
        ADD_FAILURE() << "no answer in time";
        // The failure is already recorded; the caller gets a default-constructed answer and goes
        // on.
        return {};
    }
    return future.get();
}

inline market::ProviderReading Lookup(market::ProviderClient& client,
                                      std::vector<std::string> terms,
                                      const market::MarketLocale& locale = {}) {
    auto promise = std::make_shared<std::promise<market::ProviderReading>>();
    auto future = promise->get_future();
    client.lookup(std::move(terms), locale, [promise](market::ProviderReading reading) {
        promise->set_value(std::move(reading));
    });
    if (future.wait_for(kLongestWait) != std::future_status::ready) {
        ADD_FAILURE() << "lookup never ended";
        return {};
    }
    return future.get();
}

// Same pattern as Lookup, around the client's check call with the given locale.
inline market::ProviderReading Check(market::ProviderClient& client,
                                     const market::MarketLocale& locale = {}) {
    auto promise = std::make_shared<std::promise<market::ProviderReading>>();
    auto future = promise->get_future();
    client.check(locale, [promise](market::ProviderReading reading) {
        promise->set_value(std::move(reading));
    });
    if (future.wait_for(kLongestWait) != std::future_status::ready) {
        ADD_FAILURE() << "check never ended";
        return {};
    }
    return future.get();
}

} // namespace provider_test
