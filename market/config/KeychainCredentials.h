#pragma once

#include "config/Credentials.h"

#include <chrono>
#include <string>

namespace market {

enum class KeychainAnswer {
    Answered, // a store answered: found entries fill the credentials, the others stay as they were
    NoStore,  // no session bus, or no Secret Service on it
    NoAnswer, // the bus or the store did not answer in time; Why says so
};

// Reads the service "corvendi" from the desktop's Secret Service through QtKeychain. The whole
// step, connecting to the session bus included, runs on a thread of its own and is given up
// after Deadline: a bus that takes connections and never answers must not hold the service's
// start or a --check. Once a step was given up, the bus is not tried again in this process
// (its thread may still be stuck in it), and every later call answers NoAnswer at once.
KeychainAnswer
ReadKeychainCredentials(Credentials& out, std::string& why,
                        std::chrono::milliseconds deadline = std::chrono::milliseconds(1500));

// Main returns its exit code through this. After a keyring step was given up, its thread may be
// stuck in the bus for good and Qt's D-Bus support would wait for it at exit: then the process
// ends with Code once main's own objects are gone, without that wait.
int ReturnedExitCode(int code);

} // namespace market
