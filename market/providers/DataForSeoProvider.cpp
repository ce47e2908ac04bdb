/*
 * Holds what every DataForSEO endpoint shares: HTTP Basic credentials, settings checks, JSON task
 * bodies posted under the base URL, and reading the envelope. A subclass builds a body (often with
 * KeywordsTask) and sends it through postTasks. In readAnswer it calls answeredTask, which runs
 * readEnvelope and hands back either the first task or the failure to report. The account check
 * reads the user_data path and fails on a spent balance. secrets() feeds readEnvelope so that
 * returned messages are filtered of the login and password.
 */
#include "providers/DataForSeoProvider.h"

#include "providers/ProviderAnswer.h"
#include "providers/RequestSafety.h"
#include "providers/SecretSpellings.h"

namespace market {

namespace {

constexpr const char* kLabel = "DataForSEO";

} // namespace

DataForSeoProvider::DataForSeoProvider(std::string_view id, ProviderKind kind,
                                       ProviderSettings settings)
    : DescribedProvider(id, kind, std::move(settings)) {}

std::vector<std::string> DataForSeoProvider::secrets() const {
    // The raw password and login are listed, plus whatever BasicCredentialSecrets derives from the
    // pair, so reason texts are filtered of each spelling.
    std::vector<std::string> secrets = {settings_.password, settings_.login};
    for (std::string& basic : BasicCredentialSecrets(settings_.login, settings_.password))
        secrets.push_back(std::move(basic));
    return secrets;
}

std::optional<ProviderReading> DataForSeoProvider::refusedSettings() const {
    // The checks run in this order and the first refusal wins: address, login, the ':' rule, then
    // the password.
    if (auto refused = RefusedAddress(kLabel, "base_url", settings_.baseUrl))
        return refused;
    if (auto refused = RefusedCredential(kLabel, "API login", settings_.login))
        return refused;
    // HTTP Basic parts login from password at the first ':', so the password would lose its
    // start and the provider answer only "not authorised".
    if (settings_.login.find(':') != std::string::npos)
        return FailedReading(ProviderFailure::BadCredentials,
                             std::string(kLabel) +
                                 ": bad credentials: the API login holds a ':', which HTTP Basic "
                                 "cannot carry");
    return RefusedCredential(kLabel, "API password", settings_.password);
}

std::string DataForSeoProvider::KeywordsTask(const std::vector<std::string>& terms,
                                             const MarketLocale& locale) {
    // Appended piece by piece: GCC 12 takes "literal" + std::string for an overlapping copy.
    std::string task = "[{\"keywords\":[";
    // The brackets around it make the list a JSON array. E.g. terms a and b with location 1234 and
    // language en give [{"keywords":["a","b"],"location_code":1234,"language_code":"en"}].
    task += JsonStringList(terms);
    task += "],\"location_code\":";
    task += std::to_string(locale.locationCode);
    task += ",\"language_code\":";
    task += JsonString(locale.language);
    task += "}]";
    return task;
}

OutgoingRequest DataForSeoProvider::postTasks(std::string_view path, std::string body) const {
    OutgoingRequest request;
    request.method = "POST";
    request.url = JoinUrl(settings_.baseUrl, path);
    request.headers = {"Content-Type: application/json"};
    request.body = std::move(body);
    // The credentials go with the request as HTTP Basic user and password, never inside the JSON
    // body.
    request.basicUser = settings_.login;
    request.basicPassword = settings_.password;
    return request;
}

DataForSeoAnswer DataForSeoProvider::readEnvelope(const IncomingAnswer& answer) const {
    return ReadDataForSeoAnswer(answer, kLabel, secrets());
}

ProviderReading DataForSeoProvider::taskFailure(const DataForSeoTask& task,
                                                const IncomingAnswer& answer,
                                                const std::vector<std::string>& terms) const {
    ProviderReading reading =
        DataForSeoFailure(task.statusCode, task.statusMessage, kLabel, answer.retryAfter);
    // Only a Refused task marks its terms as refused. Rate limits and server trouble leave the
    // terms unmarked, so a retry can ask for them again.
    if (reading.failure == ProviderFailure::Refused)
        reading.refusedTerms = terms;
    return reading;
}

OutgoingRequest DataForSeoProvider::checkRequest(const MarketLocale&) const {
    OutgoingRequest request;
    request.url = JoinUrl(settings_.baseUrl, "/v3/appendix/user_data");
    request.basicUser = settings_.login;
    request.basicPassword = settings_.password;
    // The small answer cap and short timeout suit the account check, whose answer is read only for
    // its status and balance.
    request.maxAnswerBytes = 256 * 1024;
    request.timeout = std::chrono::seconds(15);
    return request;
}

const DataForSeoTask* DataForSeoProvider::answeredTask(const IncomingAnswer& answer,
                                                       const std::vector<std::string>& terms,
                                                       DataForSeoAnswer& read,
                                                       ProviderReading& reading) const {
    // Read and reading are overwritten in every branch, so nothing a caller left in them survives.
    // Only the first task is judged, though the cost of every task still counts.
    read = readEnvelope(answer);
    const DataForSeoTask* task = nullptr;
    if (read.failure)
        reading = *read.failure;
    else if (read.tasks.empty())
        reading =
            FailedReading(ProviderFailure::Malformed, label() + ": malformed answer (no task)");
    else if (!IsDataForSeoSuccess(read.tasks.front().statusCode))
        reading = taskFailure(read.tasks.front(), answer, terms);
    else {
        reading = ProviderReading{};
        task = &read.tasks.front();
    }
    // The cost is set after the branch, so a failed reading also carries what the call cost.
    reading.costUsd = read.costUsd;
    return task;
}

ProviderReading DataForSeoProvider::readCheckAnswer(const IncomingAnswer& answer) const {
    DataForSeoAnswer read = readEnvelope(answer);
    if (read.failure)
        return *read.failure;
    if (read.tasks.empty())
        return FailedReading(ProviderFailure::Malformed,
                             std::string(kLabel) + ": malformed answer (no task)");
    const DataForSeoTask& task = read.tasks.front();
    if (!IsDataForSeoSuccess(task.statusCode))
        return taskFailure(task, answer, {});
    const QJsonValue balance =
        task.result.at(0).toObject().value("money").toObject().value("balance");
    // Only a numeric balance of 0 or less fails the check; a missing or non-numeric balance lets
    // it pass.
    if (balance.isDouble() && balance.toDouble() <= 0)
        return FailedReading(ProviderFailure::PaymentRequired,
                             std::string(kLabel) + ": payment required: the balance is spent");
    ProviderReading reading;
    reading.costUsd = read.costUsd;
    return reading;
}

} // namespace market
