#pragma once
// The market's test files (market/tests/data): where each is, and its bytes.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

inline std::string FixturePath(const std::string& name) {
    return std::string(CORVENDI_MARKET_TEST_DATA) + "/" + name;
}

// The file's bytes; a file that is not there fails the test that asked for it.
inline std::string ReadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
