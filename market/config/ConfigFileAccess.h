#pragma once

#include "config/ConfigFile.h"

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace market {

// A configuration file is a few hundred bytes; a larger one is not what the user meant to name.
constexpr std::size_t kMaxConfigFileBytes = 1024 * 1024;

enum class ConfigRead { Read, Missing, Refused };

// Reads the file at Path whole into Text. Missing when nothing at all is there (not even a
// link); Refused with Why (naming Path) when it is no regular file, is over
// kMaxConfigFileBytes (refused before reading), or cannot be opened or read, with the system's
// reason ("Too many levels of symbolic links", "Permission denied").
ConfigRead ReadConfigText(const std::string& path, std::string& text, std::string& why);

// Reads and parses the file at Path. A missing file leaves File empty and Found false. False
// with Why when it is refused: ReadConfigText's reasons, or "PATH, line N: ..." for a line that
// breaks the rules.
bool LoadConfigFile(const std::string& path, ConfigFile& file, bool& found, std::string& why);

// Replaces Path with Text in one step: a reader sees the old file or the new one, never a part.
// The new file is made with Mode. False with Why set when it cannot; the old file then stays.
bool ReplaceConfigFile(const std::string& path, const std::string& text, mode_t mode,
                       std::string& why);

} // namespace market
