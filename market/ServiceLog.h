#pragma once

#include "config/Credentials.h"

#include <string_view>

namespace market {

// One line of the service's log on standard error, "corvendi-market: <text>". Any secret of the
// credentials in force is masked first, whatever the text came from.
void LogLine(std::string_view text);

// The credentials LogLine masks from now on.
void SetLoggedSecrets(const Credentials& credentials);

} // namespace market
