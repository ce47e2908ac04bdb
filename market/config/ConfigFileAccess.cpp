/*
 * Reads, parses and atomically replaces configuration files. ReadConfigText sorts a path into
 * read, missing or refused. LoadConfigFile adds the parser's line-numbered refusal.
 * ReplaceConfigFile writes a sibling temporary file in full, flushes it and renames it over the
 * target.
 */
#include "config/ConfigFileAccess.h"

#include "BoundedFileRead.h"
#include "FdGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace market {

namespace {

std::string Reason(const std::string& path, const char* what, int error) {
    return path + ": " + what + ": " + std::strerror(error);
}

// Loops because write may take only part of the text; EINTR retries, and a zero return counts as
// failure so the loop cannot spin.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ConfigRead ReadConfigText(const std::string& path, std::string& text, std::string& why) {
    text.clear();
    struct stat link {};
    // lstat, not stat: a dangling link counts as present, so it is refused with the system's
    // reason rather than reported as Missing.
    if (::lstat(path.c_str(), &link) != 0 && errno == ENOENT)
        return ConfigRead::Missing;
    // Never blocking: a named pipe put in the file's place cannot hold the start up.
    const BoundedFileRead read = ReadBoundedFile(path, kMaxConfigFileBytes, text);
    switch (read.outcome) {
    case BoundedFileRead::Outcome::Read:
        return ConfigRead::Read;
    case BoundedFileRead::Outcome::CannotOpen:
        why = Reason(path, "cannot be opened", read.error);
        break;
    case BoundedFileRead::Outcome::CannotRead:
        why = Reason(path, "cannot be read", read.error);
        break;
    case BoundedFileRead::Outcome::NotRegular:
        why = path + ": not a regular file";
        break;
    case BoundedFileRead::Outcome::TooLarge:
        why = path + ": too large for a configuration file (" +
              (read.size >= 0 ? std::to_string(read.size) + " bytes, at most 1 MiB)"
                              : std::string("over 1 MiB)"));
        break;
    }
    return ConfigRead::Refused;
}

bool LoadConfigFile(const std::string& path, ConfigFile& file, bool& found, std::string& why) {
    std::string text;
    const ConfigRead read = ReadConfigText(path, text, why);
    found = read == ConfigRead::Read;
    if (read == ConfigRead::Refused)
        return false;
    ConfigFile::Error error;
    // A missing file still reaches parse with empty text, so File is replaced rather than left
    // holding an earlier file.
    if (!file.parse(text, error)) {
        why = ConfigErrorText(path, error);
        return false;
    }
    return true;
}

bool ReplaceConfigFile(const std::string& path, const std::string& text, mode_t mode,
                       std::string& why) {
    // The temporary file sits beside Path, on the same file system, so the rename below swaps the
    // name in one step.
    std::string next = path + ".XXXXXX";
    const FdGuard file(::mkostemp(next.data(), O_CLOEXEC));
    if (file.get() < 0) {
        why = Reason(path, "cannot write beside it", errno);
        return false;
    }
    const bool written =
        ::fchmod(file.get(), mode) == 0 && WriteAll(file.get(), text) && ::fsync(file.get()) == 0;
    // Saved before rename can overwrite it; when written is true, the rename's own errno is
    // reported instead.
    const int error = errno;
    if (!written || std::rename(next.c_str(), path.c_str()) != 0) {
        why = Reason(path, "cannot be replaced", written ? errno : error);
        ::unlink(next.c_str());
        return false;
    }
    return true;
}

} // namespace market
