#pragma once

#include <string>

namespace market {

// The user's provider secrets. They go to the providers and nowhere else: no log line, message,
// status or cache entry ever holds one.
struct Credentials {
    std::string dataforseoLogin;
    std::string dataforseoPassword;
    std::string serpapiKey;
    std::string googleRefreshToken;
    std::string googleClientSecret;
};

// Where the credentials came from, for the log.
struct CredentialsOutcome {
    Credentials credentials;
    std::string origin; // "Secret Service", "credentials file", "none"; plus " and environment"
    // A Secret Service that did not answer in time, a refused credentials file, and why;
    // empty otherwise.
    std::string warning;
};

// ConfigFolder() + "/credentials".
std::string DefaultCredentialsPath();

// The desktop's Secret Service when one answers in time (ReadKeychainCredentials), else the
// credentials file at Path,
// which is refused when its group or others may read it; the CORVENDI_* environment variables
// win over both, each on its own.
CredentialsOutcome LoadCredentials(const std::string& path, bool useKeychain = true);

// Reads the credentials file by ConfigFile's rules: each value exactly as written between the
// blanks around it. False with Why set when it is missing, unreadable, open to group or others,
// or breaks the rules (an unknown key too); then nothing of it is read, and Why names lines and
// keys but never a value.
bool ReadCredentialsFile(const std::string& path, Credentials& out, std::string& why);

// Every secret held, for tests and for scrubbing text that is about to leave the service.
std::string ScrubSecrets(std::string text, const Credentials& credentials);

} // namespace market
