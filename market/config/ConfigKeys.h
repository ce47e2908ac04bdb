#pragma once

#include "config/ConfigFile.h"

#include <string>
#include <vector>

namespace market {

// The keys a file may hold, section by section.
struct KnownSection {
    std::string name;
    std::vector<std::string> keys;
};

// Whether a refusal may quote the unknown name: not in a file of secrets, where a pasted key
// holding "=" reads as a key name.
enum class NameStrangers { Yes, No };

// True when every section and key of File is known. Otherwise false with Error naming the line
// of the first stranger and the nearest known name, so that a typing slip ("daycap_usd") is
// refused rather than read as no setting at all: "unknown key daycap_usd in [spending]; did
// you mean day_cap_usd?". Without NameStrangers the message lists the known names instead.
bool CheckKnownKeys(const ConfigFile& file, const std::vector<KnownSection>& known,
                    ConfigFile::Error& error, NameStrangers name = NameStrangers::Yes);

// The number of one-byte edits that turn A into B.
std::size_t EditDistance(const std::string& a, const std::string& b);

} // namespace market
