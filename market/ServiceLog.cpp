/*
 * Writes prefixed log lines to standard error with secrets masked. One mutex guards both the
 * stored credentials and each write, so a line is scrubbed against one whole set of credentials
 * and lines never interleave.
 */
#include "ServiceLog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace market {

namespace {

std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

Credentials& Secrets() {
    static Credentials secrets;
    return secrets;
}

} // namespace

void SetLoggedSecrets(const Credentials& credentials) {
    std::lock_guard lock(LogMutex());
    Secrets() = credentials;
}

void LogLine(std::string_view text) {
    std::lock_guard lock(LogMutex());
    const std::string line =
        "corvendi-market: " + ScrubSecrets(std::string(text), Secrets()) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace market
