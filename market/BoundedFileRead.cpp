/*
 * Reads a whole regular file into the caller's string under a size cap and reports why it stopped.
 * The file is opened without blocking, then fstat checks its type and declared size, the
 * non-blocking flag is cleared and the file is read in 64 KiB chunks. Every failure goes through
 * Failed, which empties the bytes and records errno.
 */
#include "BoundedFileRead.h"

#include "FdGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace market {

namespace {

// Reads errno as it stands, so it has to be called before anything else can change errno.
BoundedFileRead Failed(BoundedFileRead::Outcome outcome, std::string& bytes) {
    bytes.clear();
    BoundedFileRead read;
    read.outcome = outcome;
    read.error = errno;
    return read;
}

} // namespace

BoundedFileRead ReadBoundedFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
    using Outcome = BoundedFileRead::Outcome;
    bytes.clear();
    const FdGuard file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        return Failed(Outcome::CannotOpen, bytes);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return Failed(Outcome::CannotRead, bytes);
    if (!S_ISREG(info.st_mode)) {
        BoundedFileRead read = Failed(Outcome::NotRegular, bytes);
        read.mode = info.st_mode;
        return read;
    }
    // With maxBytes 100, a declared size of 101 is refused here and recorded as size 101, while
    // exactly 100 is read.
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        BoundedFileRead read = Failed(Outcome::TooLarge, bytes);
        read.size = static_cast<long long>(info.st_size);
        return read;
    }
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failed(Outcome::CannotRead, bytes);
        // At end of file, the default value means outcome Read with the bytes kept.
        if (n == 0)
            return {};
        bytes.append(buffer, static_cast<std::size_t>(n));
        // A file that grows past the cap while it is read stops here, and its size stays -1.
        if (bytes.size() > maxBytes)
            return Failed(Outcome::TooLarge, bytes);
    }
}

} // namespace market
