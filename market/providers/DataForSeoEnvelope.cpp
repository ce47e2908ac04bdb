/*
 * Turns a DataForSEO HTTP answer into a DataForSeoAnswer: either one failure for the whole call,
 * or the list of tasks with their codes, filtered messages and costs. The envelope in the body is
 * read first, and its status_code outranks the HTTP status; the tasks are copied out only when
 * both pass. DataForSeoFailure maps a non-success code to a failure kind and a retry flag. The
 * providers use it for whole calls and single tasks alike.
 */
#include "providers/DataForSeoEnvelope.h"

#include "providers/ProviderAnswer.h"

namespace market {

namespace {

int StatusCode(const QJsonObject& object) {
    const QJsonValue code = object.value("status_code");
    // A missing or non-numeric code reads as 0, which IsDataForSeoSuccess rejects, so such a task
    // counts as failed.
    return code.isDouble() ? static_cast<int>(code.toInteger(0)) : 0;
}

std::string Message(const QJsonObject& object, const std::vector<std::string>& secrets) {
    // The message goes through SafeReasonText with the provider's secrets before it can become
    // part of any reason text.
    return SafeReasonText(object.value("status_message").toString().toStdString(), secrets);
}

double Cost(const QJsonObject& object) {
    // A missing or non-numeric cost reads as 0; e.g. -0.5 and 2e6 also become 0, while 0.0125 is
    // kept.
    const double cost = object.value("cost").toDouble(0);
    return cost > 0 && cost < 1e6 ? cost : 0; // a nonsense figure must not poison the ledger
}

} // namespace

bool IsDataForSeoSuccess(int statusCode) {
    // Only the 20000s count as success: 20000 and 20100 pass, 0, 10000 and 40501 do not.
    return statusCode >= 20000 && statusCode < 30000;
}

ProviderReading DataForSeoFailure(int statusCode, std::string_view message, std::string_view label,
                                  std::optional<std::chrono::milliseconds> retryAfter) {
    ProviderFailure failure = ProviderFailure::Malformed;
    bool retryable = false;
    // The order matters: 40202 and 40209 are caught before the 40200-40299 payment range would
    // claim them. For example, 40210 becomes PaymentRequired, 40400 Refused, 50301 ServerError
    // with a retry, and 0 or 10000 stay Malformed with no retry.
    if (statusCode == 40202 || statusCode == 40209) {
        failure = ProviderFailure::RateLimited;
        retryable = true;
    } else if (statusCode >= 40100 && statusCode < 40200) {
        failure = ProviderFailure::BadCredentials;
    } else if (statusCode >= 40200 && statusCode < 40300) {
        failure = ProviderFailure::PaymentRequired;
    } else if (statusCode >= 40000 && statusCode < 50000) {
        failure = ProviderFailure::Refused;
    } else if (statusCode >= 50000 && statusCode < 60000) {
        failure = ProviderFailure::ServerError;
        retryable = true;
    }
    std::string reason = std::string(label) + ": " + FailureText(failure) + " (status " +
                         std::to_string(statusCode) + ")";
    if (!message.empty())
        reason += ": " + std::string(message);
    // A retry delay is passed on only with a retryable failure; every other failure carries none.
    return FailedReading(failure, std::move(reason), retryable,
                         retryable ? retryAfter : std::nullopt);
}

DataForSeoAnswer ReadDataForSeoAnswer(const IncomingAnswer& answer, std::string_view label,
                                      const std::vector<std::string>& secrets) {
    DataForSeoAnswer read;
    // The HTTP outcome is held aside rather than returned, because an envelope in the body names
    // the cause more precisely.
    std::optional<ProviderReading> httpFailure = ReadHttpOutcome(answer, label);
    const std::optional<QJsonObject> top =
        answer.oversized || answer.curlCode != 0 ? std::nullopt : ReadJsonObject(answer.body);
    if (!top || !top->value("status_code").isDouble()) {
        read.failure =
            httpFailure
                ? std::move(httpFailure)
                : FailedReading(ProviderFailure::Malformed,
                                std::string(label) + ": malformed answer (no DataForSEO envelope)");
        return read;
    }
    // The envelope's code is more precise than the HTTP status it came with.
    const int code = StatusCode(*top);
    if (!IsDataForSeoSuccess(code)) {
        read.failure = DataForSeoFailure(code, Message(*top, secrets), label, answer.retryAfter);
        // The envelope's cost stays on this failure too, so the caller can still count it.
        read.costUsd = Cost(*top);
        return read;
    }
    // A success code in the envelope does not override a failing HTTP status; that status then
    // decides.
    if (httpFailure) {
        read.failure = std::move(httpFailure);
        return read;
    }
    const QJsonValue tasks = top->value("tasks");
    if (!tasks.isArray()) {
        read.failure = FailedReading(ProviderFailure::Malformed,
                                     std::string(label) + ": malformed answer (no tasks)");
        return read;
    }
    // Each task is kept whatever its own code, so callers judge each task themselves. A task that
    // is not an object reads as code 0 with an empty result. The answer's cost is the sum of all
    // tasks' costs.
    for (const QJsonValue& value : tasks.toArray()) {
        const QJsonObject task = value.toObject();
        DataForSeoTask read_task;
        read_task.statusCode = StatusCode(task);
        read_task.statusMessage = Message(task, secrets);
        read_task.costUsd = Cost(task);
        read_task.result = task.value("result").toArray();
        read.costUsd += read_task.costUsd;
        read.tasks.push_back(std::move(read_task));
    }
    return read;
}

} // namespace market
