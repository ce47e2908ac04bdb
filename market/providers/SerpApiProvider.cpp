/*
 * Asks SerpApi for Google's result count of a quoted phrase and reads it into a single TermCount,
 * along with the first result page whenever a count came back. refusedSettings screens base_url
 * and the key before any call. buildRequest and readAnswer handle a search, and checkRequest and
 * readCheckAnswer handle the account lookup. Both readers go through readError first, which turns
 * HTTP failures and non-JSON bodies into a failed reading and adds SerpApi's own error text with
 * the key masked.
 */
#include "providers/SerpApiProvider.h"

#include "providers/ProviderAnswer.h"
#include "providers/RequestSafety.h"
#include "signals/SerpResults.h"

namespace market {

namespace {

constexpr const char* kLabel = "SerpApi";

// A missing or non-string "error" gives an empty string, which the callers' searches then simply
// do not match.
std::string ErrorText(const QJsonObject& object) {
    return object.value("error").toString().toStdString();
}

} // namespace

SerpApiProvider::SerpApiProvider(ProviderSettings settings)
    : DescribedProvider("serpapi", ProviderKind::Supply, std::move(settings)) {}

std::optional<ProviderReading> SerpApiProvider::refusedSettings() const {
    // The address is checked first, so a bad base_url is reported even when the key is bad too.
    if (auto refused = RefusedAddress(kLabel, "base_url", settings_.baseUrl))
        return refused;
    return RefusedCredential(kLabel, "API key", settings_.apiKey);
}

// The configured price of the user's plan, where the table holds only its default.
double SerpApiProvider::estimatedCostUsd(std::size_t terms) const {
    // One term goes in each call, so terms equal calls. For example, 3 terms at 0.015 a search
    // come to 0.045.
    return static_cast<double>(terms) * settings_.pricePerCallUsd;
}

OutgoingRequest SerpApiProvider::buildRequest(const std::vector<std::string>& terms,
                                              const MarketLocale& locale) const {
    OutgoingRequest request;
    // Only the first term is asked, and an empty list asks for an empty quoted phrase. The key
    // travels as a query parameter, so this URL holds it.
    request.url = JoinUrl(settings_.baseUrl, "/search.json") + "?engine=google&q=" +
                  EncodeQueryValue(QuotedPhrase(terms.empty() ? "" : terms.front()), true) +
                  "&api_key=" + EncodeQueryValue(settings_.apiKey, true) +
                  "&gl=" + EncodeQueryValue(locale.country, true) +
                  "&hl=" + EncodeQueryValue(locale.language, true);
    // 4 MiB, half the default limit of a request.
    request.maxAnswerBytes = 4 * 1024 * 1024;
    return request;
}

std::optional<ProviderReading> SerpApiProvider::readError(const IncomingAnswer& answer) const {
    std::optional<ProviderReading> failed = ReadHttpOutcome(answer, kLabel);
    const std::optional<QJsonObject> object = ReadJsonObject(answer.body);
    // When the HTTP outcome already failed, SerpApi's error text is added only if the body reads
    // as an object with a string "error".
    if (failed) {
        // SerpApi says why in its error text ("Invalid API key...", "run out of searches").
        if (object && object->value("error").isString())
            failed->reason += ": " + SafeReasonText(ErrorText(*object), {settings_.apiKey});
        return failed;
    }
    // An HTTP success whose body is not a JSON object is Malformed. Because of this, the readers
    // can dereference the parsed object once readError returns nullopt.
    if (!object)
        return FailedReading(ProviderFailure::Malformed,
                             std::string(kLabel) + ": malformed answer (not a JSON object)");
    return std::nullopt;
}

ProviderReading SerpApiProvider::readAnswer(const IncomingAnswer& answer,
                                            const std::vector<std::string>& terms) const {
    if (std::optional<ProviderReading> failed = readError(answer))
        return *failed;
    const QJsonObject object = *ReadJsonObject(answer.body);
    const std::string term = terms.empty() ? std::string() : terms.front();
    const QJsonObject information = object.value("search_information").toObject();
    ProviderReading reading;
    // The cases are taken in order: a stated total wins, then the signs of an empty result page
    // give a real zero, then any other error text is a refusal, and otherwise the count is left
    // without a figure. For example, an answer that says it "hasn't returned any results", with no
    // total, gives 0 rather than a refusal.
    if (information.contains("total_results")) {
        reading.counts.push_back({term, ReadCount(information.value("total_results"))});
    } else if (information.value("organic_results_state").toString() == "Fully empty" ||
               ErrorText(object).find("hasn't returned any results") != std::string::npos) {
        // The engine showed no page at all for the phrase: a real zero.
        reading.counts.push_back({term, 0});
    } else if (object.value("error").isString()) {
        return FailedReading(ProviderFailure::Refused,
                             std::string(kLabel) + ": refused: " +
                                 SafeReasonText(ErrorText(object), {settings_.apiKey}));
    } else {
        // No count and no error: the term is kept with no figure rather than a zero.
        reading.counts.push_back({term, std::nullopt});
    }
    // The first page the count came with, for the signals; an answer without a count has none.
    if (reading.counts.front().pages)
        reading.counts.front().serp = ReadSerpApiAnswer(object);
    // An answered call is charged even when its count is zero or missing.
    reading.costUsd = settings_.pricePerCallUsd;
    return reading;
}

OutgoingRequest SerpApiProvider::checkRequest(const MarketLocale&) const {
    // The Account API is free and needs the key: the cheapest proof that the account works.
    OutgoingRequest request;
    // As in a search, the key goes in the URL as a query parameter.
    request.url = JoinUrl(settings_.baseUrl, "/account.json") +
                  "?api_key=" + EncodeQueryValue(settings_.apiKey, true);
    request.maxAnswerBytes = 64 * 1024;
    request.timeout = std::chrono::seconds(15);
    return request;
}

ProviderReading SerpApiProvider::readCheckAnswer(const IncomingAnswer& answer) const {
    if (std::optional<ProviderReading> failed = readError(answer))
        return *failed;
    const QJsonObject object = *ReadJsonObject(answer.body);
    // An error string in an otherwise readable account answer is taken as a bad key.
    if (object.value("error").isString())
        return FailedReading(ProviderFailure::BadCredentials,
                             std::string(kLabel) + ": bad credentials: " +
                                 SafeReasonText(ErrorText(object), {settings_.apiKey}));
    const std::optional<long long> left = ReadCount(object.value("total_searches_left"));
    // Only an explicit zero is a failure; a missing figure lets the check pass.
    if (left && *left == 0)
        return FailedReading(ProviderFailure::PaymentRequired,
                             std::string(kLabel) + ": payment required: no searches left");
    // A default reading has failure None, which means the check passed.
    return {};
}

} // namespace market
