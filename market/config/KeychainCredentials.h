#pragma once

#include "config/Credentials.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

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

// One entry of the service "corvendi": a value to store, or none to remove the entry.
struct KeychainEntry {
    std::string key;
    std::optional<std::string> value;
};

// Stores or removes Entries in the Secret Service, in order, as one step bounded by Deadline
// like ReadKeychainCredentials. Answered only when every entry was taken; NoStore when there is
// no store or it refused one (the caller keeps the secrets in the file instead).
KeychainAnswer
WriteKeychainEntries(std::vector<KeychainEntry> entries, std::string& why,
                     std::chrono::milliseconds deadline = std::chrono::milliseconds(1500));

// Main returns its exit code through this. After a keyring step was given up, its thread may be
// stuck in the bus for good and Qt's D-Bus support would wait for it at exit: then the process
// ends with Code once main's own objects are gone, without that wait.
int ReturnedExitCode(int code);

} // namespace market
