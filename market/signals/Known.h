#pragma once

#include <optional>
#include <string>

namespace market {

// A signal as the service keeps it: its value and where it came from, or why it is unknown.
// Unknown is never 0 or empty: a term without monthly figures has no trend, not a flat one.
template <typename T> struct Known {
    std::optional<T> value;
    std::string source;     // who gave it: a provider, a file, "synthetic", "term words"
    std::string unknownWhy; // set when value is empty

    static Known of(T value, std::string source = {}) {
        return Known{std::move(value), std::move(source), {}};
    }
    static Known unknown(std::string why, std::string source = {}) {
        return Known{std::nullopt, std::move(source), std::move(why)};
    }

    bool operator==(const Known&) const = default;
};

} // namespace market
