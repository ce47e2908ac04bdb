#pragma once

#include "providers/ProviderTypes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What every DataForSEO answer shares: HTTP 200 with a top-level status_code and one per task
// (20000 is success), each task with its cost. The codes say more than the HTTP status, so they
// decide the failure.
namespace market {

struct DataForSeoTask {
    int statusCode = 0;
    std::string statusMessage; // safe for a reason text
    double costUsd = 0;
    QJsonArray result;
};

struct DataForSeoAnswer {
    std::optional<ProviderReading> failure; // the whole call failed
    double costUsd = 0;                     // every task's cost, also when one failed
    std::vector<DataForSeoTask> tasks;
};

DataForSeoAnswer ReadDataForSeoAnswer(const IncomingAnswer& answer, std::string_view label,
                                      const std::vector<std::string>& secrets);

bool IsDataForSeoSuccess(int statusCode);

// A status code other than success as a failed reading: 40100 bad credentials, 40200 and 40210
// payment, 40202 and 40209 rate limits (worth a retry), other 40000s refused, 50000s the
// provider's own trouble (worth a retry).
ProviderReading DataForSeoFailure(int statusCode, std::string_view message, std::string_view label,
                                  std::optional<std::chrono::milliseconds> retryAfter = {});

} // namespace market
