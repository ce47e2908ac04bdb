#pragma once

#include "service/MarketService.h"

#include <chrono>
#include <string>

namespace market {

// A provider the check can call: a live one, demand or supply.
bool IsCheckableProvider(const std::string& id);

struct ProviderCheck {
    std::string line; // "<id>: ok, cost $0.000" or "<id>: <failure text> (<reason>)"
    bool ok = false;
};

// One cheap call to the provider Id with Credentials, given up after Limit; the line holds no
// secret of Credentials.
ProviderCheck CheckProvider(const std::string& id, const MarketConfig& config,
                            const Credentials& credentials,
                            std::chrono::seconds limit = std::chrono::seconds(60));

// `corvendi-market --check[=<id>]`: one cheap call to each live provider configured in
// [sources] (or to the one named, configured or not), one line each on Out:
// "<id>: ok, cost $0.000" or "<id>: <failure text> (<reason>)". Returns the exit code: 0 only
// when every provider checked is ok; 2 when the configuration is refused or the id unknown.
int RunProviderCheck(const ServiceSettings& settings, const std::string& onlyId, std::string& out,
                     std::string& error);

} // namespace market
