/*
 * Narrows ReadCount's long long to an int, giving nullopt when ReadCount has no value or the
 * number is above INT_MAX.
 */
#include "signals/JsonNumbers.h"

#include "providers/ProviderAnswer.h"

#include <limits>

namespace market {

std::optional<int> ReadSmallCount(const QJsonValue& value) {
    const std::optional<long long> number = ReadCount(value);
    if (!number || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*number);
}

} // namespace market
