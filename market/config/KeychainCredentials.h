#pragma once

#include "config/Credentials.h"

#include <chrono>

namespace market {

// Reads the service "corvendi" from the desktop's Secret Service through QtKeychain. Quick to
// give up: without a D-Bus session bus it returns false at once, and a store that does not
// answer within Wait ends the attempt. True when a store answered (found entries fill Out, the
// others stay as they were).
bool ReadKeychainCredentials(Credentials& out,
                             std::chrono::milliseconds wait = std::chrono::milliseconds(1500));

} // namespace market
