#pragma once

#include <QJsonValue>

#include <optional>

namespace market {

// A small whole number that an answer writes as a JSON number or a string (a year, a month, a
// position): nullopt when it is neither, negative, fractional or beyond an int.
std::optional<int> ReadSmallCount(const QJsonValue& value);

} // namespace market
