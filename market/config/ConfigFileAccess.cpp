#include "config/ConfigFileAccess.h"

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

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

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
    if (::lstat(path.c_str(), &link) != 0 && errno == ENOENT)
        return ConfigRead::Missing;
    // Non-blocking, so that a named pipe put in the file's place cannot hold the start up.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        why = Reason(path, "cannot be opened", errno);
        return ConfigRead::Refused;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        why = Reason(path, "cannot be read", errno);
        return ConfigRead::Refused;
    }
    if (!S_ISREG(info.st_mode)) {
        why = path + ": not a regular file";
        return ConfigRead::Refused;
    }
    if (static_cast<unsigned long long>(info.st_size) > kMaxConfigFileBytes) {
        why = path + ": too large for a configuration file (" + std::to_string(info.st_size) +
              " bytes, at most 1 MiB)";
        return ConfigRead::Refused;
    }
    // A file that grows while it is read is still held to the limit.
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = Reason(path, "cannot be read", errno);
            return ConfigRead::Refused;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxConfigFileBytes) {
            why = path + ": too large for a configuration file (over 1 MiB)";
            text.clear();
            return ConfigRead::Refused;
        }
    }
    return ConfigRead::Read;
}

bool LoadConfigFile(const std::string& path, ConfigFile& file, bool& found, std::string& why) {
    std::string text;
    const ConfigRead read = ReadConfigText(path, text, why);
    found = read == ConfigRead::Read;
    if (read == ConfigRead::Refused)
        return false;
    ConfigFile::Error error;
    if (!file.parse(text, error)) {
        why = ConfigErrorText(path, error);
        return false;
    }
    return true;
}

bool ReplaceConfigFile(const std::string& path, const std::string& text, mode_t mode,
                       std::string& why) {
    std::string next = path + ".XXXXXX";
    const Descriptor file(::mkostemp(next.data(), O_CLOEXEC));
    if (file.get() < 0) {
        why = Reason(path, "cannot write beside it", errno);
        return false;
    }
    const bool written =
        ::fchmod(file.get(), mode) == 0 && WriteAll(file.get(), text) && ::fsync(file.get()) == 0;
    const int error = errno;
    if (!written || std::rename(next.c_str(), path.c_str()) != 0) {
        why = Reason(path, "cannot be replaced", written ? errno : error);
        ::unlink(next.c_str());
        return false;
    }
    return true;
}

} // namespace market
