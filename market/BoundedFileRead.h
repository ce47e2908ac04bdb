#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace market {

// How reading a whole file with ReadBoundedFile went.
struct BoundedFileRead {
    enum class Outcome { Read, CannotOpen, NotRegular, TooLarge, CannotRead };
    Outcome outcome = Outcome::Read;
    int error = 0;       // CannotOpen, CannotRead: the system's errno
    mode_t mode = 0;     // NotRegular: what is there instead
    long long size = -1; // TooLarge: the size the file gave before reading; -1 when it grew
                         // past the limit while it was read
};

// Reads the file at Path whole into Bytes, at most MaxBytes of it. The file is opened without
// blocking, so that a named pipe put in its place cannot hold the caller, and only a regular
// file is read; one whose size is over the limit is refused before reading, and one that grows
// while it is read is still held to the limit. Bytes is empty unless the outcome is Read.
BoundedFileRead ReadBoundedFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

} // namespace market
