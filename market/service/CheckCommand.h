#pragma once

#include "service/MarketService.h"

#include <string>

namespace market {

// `corvendi-market --check[=<id>]`: one cheap call to each live provider configured in
// [sources] (or to the one named, configured or not), one line each on Out:
// "<id>: ok, cost $0.000" or "<id>: <failure text> (<reason>)". Returns the exit code: 0 only
// when every provider checked is ok; 2 when the configuration is refused or the id unknown.
int RunProviderCheck(const ServiceSettings& settings, const std::string& onlyId, std::string& out,
                     std::string& error);

} // namespace market
