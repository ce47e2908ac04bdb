#pragma once

#include <string>

namespace market {

// `corvendi-market --status`: asks the running service at Address:Port for
// GET /corvendi/status and writes it readably to Out. False with Error when none answers.
bool ShowServiceStatus(const std::string& address, int port, std::string& out, std::string& error);

// The status JSON as lines a person reads.
std::string ReadableStatus(const std::string& json);

} // namespace market
