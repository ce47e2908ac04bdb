#pragma once

#include "config/MarketConfig.h"
#include "providers/ProviderTypes.h"

#include <string_view>

namespace market {

// The market a request asks about as providers name it. The program asks "mkt=us&lang=en_US";
// [market] country and language in the configuration override what the request says.
// Countries and languages without a known code keep the United States and English codes.
MarketLocale LocaleFor(std::string_view mkt, std::string_view lang, const MarketConfig& config);

} // namespace market
