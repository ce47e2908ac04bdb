#pragma once

#include <string>

namespace market {

// `corvendi-market --status`: asks the running service on the Unix socket SocketPath for
// GET /corvendi/status (a path it answers only there) and writes it readably to Out. False
// with Error when none answers.
bool ShowServiceStatus(const std::string& socketPath, std::string& out, std::string& error);

// The status JSON as lines a person reads.
std::string ReadableStatus(const std::string& json);

} // namespace market
