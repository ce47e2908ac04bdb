/*
 * Google Ads API keyword ideas as a demand source, with its own OAuth sign-in. Before a call,
 * needsAccessToken tells whether tokenRequest must be sent first. readTokenAnswer stores the
 * access token and the moment to renew it, and authHeaders then puts that token on every request.
 * buildRequest asks generateKeywordIdeas for the seed terms. readAnswer and readCheckAnswer both
 * go first through readError, which maps Google's error body to a failure kind, drops the token on
 * a 401 and spots an API version that is no longer served.
 */
#include "providers/GoogleAdsProvider.h"

#include "providers/ProviderAnswer.h"
#include "providers/RequestSafety.h"
#include "signals/ProviderMonths.h"

#include <QJsonArray>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace market {

namespace {

constexpr const char* kLabel = "Google Ads";
constexpr const char* kDefaultTokenUrl = "https://oauth2.googleapis.com/token";
// Google serves each version for about a year and keeps about four alive; v22 was sunset on
// 2026-10-07. The configuration's [google_ads] api_version names another.
constexpr const char* kDefaultApiVersion = "v26";

// A token is renewed this long before Google says it expires, so no call carries a stale one.
constexpr std::chrono::seconds kRenewEarly{60};

// Keeps only the ASCII digits, so an id written "123-456-7890" becomes "1234567890" for the path
// and the header.
std::string DigitsOnly(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    return digits;
}

std::string FormValue(std::string_view name, std::string_view value) {
    // One name=value pair of the form body: the value is encoded and the name is used as it
    // stands.
    return std::string(name) + "=" + EncodeQueryValue(value, true);
}

// "30s" or "1.5s", as Google writes a protobuf Duration.
std::optional<std::chrono::milliseconds> ReadDuration(const QString& text) {
    // Only the form ending in "s" is read. "1.5s" gives 1500 ms, and "0.0001s" rounds up to 1 ms.
    // "30", "-1s", "90000s" and a non-number all give none.
    if (!text.endsWith(u's'))
        return std::nullopt;
    bool ok = false;
    const double seconds = text.chopped(1).toDouble(&ok);
    if (!ok || !(seconds >= 0) || seconds > 86400)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

// The retryDelay Google puts in the error's details (a RetryInfo or a quota error's details),
// wherever it sits.
std::optional<std::chrono::milliseconds> FindRetryDelay(const QJsonValue& value, int depth = 0) {
    // The walk stops past depth 8, however deeply the body nests. It goes depth first, and the
    // first retryDelay string it meets wins, even if that string does not parse.
    if (depth > 8)
        return std::nullopt;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.value("retryDelay").isString())
            return ReadDuration(object.value("retryDelay").toString());
        for (const QJsonValue& child : object) {
            if (auto delay = FindRetryDelay(child, depth + 1))
                return delay;
        }
    } else if (value.isArray()) {
        for (const QJsonValue& child : value.toArray()) {
            if (auto delay = FindRetryDelay(child, depth + 1))
                return delay;
        }
    }
    return std::nullopt;
}

// "v26": the version goes into every request's path.
bool IsApiVersion(std::string_view version) {
    // Two to five characters: a 'v' followed only by digits. "v26" and "v1234" pass; "v", "26" and
    // "v2a" fail.
    return version.size() >= 2 && version.size() <= 5 && version.front() == 'v' &&
           std::all_of(version.begin() + 1, version.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Whether Text names Version as a word of its own: "v22" in "API v22 is gone", not in "v220".
bool NamesVersion(std::string_view text, std::string_view version) {
    // Every occurrence is tried, not just the first. In "v220 and v22", the first hit fails the
    // end test and the second passes.
    for (std::size_t at = text.find(version); at != std::string_view::npos;
         at = text.find(version, at + 1)) {
        const std::size_t end = at + version.size();
        // The start needs a non-alphanumeric character before the match, while the end only needs
        // a non-digit after it, so "v22-beta" also names v22.
        const bool wordStart = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
        const bool wordEnd =
            end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end]));
        if (wordStart && wordEnd)
            return true;
    }
    return false;
}

// Whether the error, anywhere in its details, carries Code (Google puts each error's code in
// an errorCode object of the GoogleAdsFailure it lists).
bool HoldsErrorCode(const QJsonValue& value, const QString& code, int depth = 0) {
    // Only string values are compared, never keys, so the code matches wherever it sits in the
    // error. The depth limit matches FindRetryDelay's.
    if (depth > 8)
        return false;
    if (value.isString())
        return value.toString() == code;
    if (value.isObject()) {
        for (const QJsonValue& child : value.toObject()) {
            if (HoldsErrorCode(child, code, depth + 1))
                return true;
        }
    } else if (value.isArray()) {
        for (const QJsonValue& child : value.toArray()) {
            if (HoldsErrorCode(child, code, depth + 1))
                return true;
        }
    }
    return false;
}

} // namespace

GoogleAdsProvider::GoogleAdsProvider(ProviderSettings settings)
    : DescribedProvider("google-ads", ProviderKind::Demand, std::move(settings)) {
    // An empty token URL or API version takes the default here, so refusedSettings checks the
    // values that will actually be used.
    if (settings_.tokenUrl.empty())
        settings_.tokenUrl = kDefaultTokenUrl;
    if (settings_.apiVersion.empty())
        settings_.apiVersion = kDefaultApiVersion;
}

std::optional<ProviderReading> GoogleAdsProvider::refusedSettings() const {
    if (auto refused = RefusedAddress(kLabel, "base_url", settings_.baseUrl))
        return refused;
    if (auto refused = RefusedAddress(kLabel, "token_url", settings_.tokenUrl))
        return refused;
    // The version goes into every request path, so a value of any other shape is refused before
    // any call.
    if (!IsApiVersion(settings_.apiVersion))
        return FailedReading(ProviderFailure::Refused,
                             std::string(kLabel) +
                                 ": refused: [google_ads] api_version is not a version such as " +
                                 kDefaultApiVersion);
    // The three credentials are checked in this order, and the first refusal is returned.
    for (const auto& [what, value] : {std::pair{"refresh token", &settings_.refreshToken},
                                      std::pair{"OAuth client id", &settings_.clientId},
                                      std::pair{"OAuth client secret", &settings_.clientSecret}}) {
        if (auto refused = RefusedCredential(kLabel, what, *value))
            return refused;
    }
    return std::nullopt;
}

std::vector<std::string> GoogleAdsProvider::secrets() const {
    // The access token is listed with the long-lived secrets, so reason texts are filtered of it
    // while it is held.
    return {settings_.refreshToken, settings_.clientSecret, accessToken_};
}

std::string GoogleAdsProvider::apiUrl(std::string_view path) const {
    // The version becomes a path segment after the base URL; e.g. v26 and
    // "/customers:listAccessibleCustomers" give the base URL followed by
    // "/v26/customers:listAccessibleCustomers".
    return JoinUrl(settings_.baseUrl, "/" + settings_.apiVersion) + std::string(path);
}

std::vector<std::string> GoogleAdsProvider::authHeaders() const {
    std::vector<std::string> headers = {"Authorization: Bearer " + accessToken_};
    // The login-customer-id header is sent only when the configured login customer id holds at
    // least one digit.
    const std::string manager = DigitsOnly(settings_.loginCustomerId);
    if (!manager.empty())
        headers.push_back("login-customer-id: " + manager);
    return headers;
}

bool GoogleAdsProvider::needsAccessToken() const {
    // A fresh sign-in is needed when there is no token yet or its renewal moment has passed;
    // readError's clearing on a 401 also lands here.
    return accessToken_.empty() || std::chrono::steady_clock::now() >= accessTokenExpires_;
}

OutgoingRequest GoogleAdsProvider::tokenRequest() const {
    OutgoingRequest request;
    request.method = "POST";
    request.url = settings_.tokenUrl;
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    // The refresh-token grant as a URL-encoded form, with each value encoded through FormValue.
    request.body = FormValue("grant_type", "refresh_token") + "&" +
                   FormValue("refresh_token", settings_.refreshToken) + "&" +
                   FormValue("client_id", settings_.clientId) + "&" +
                   FormValue("client_secret", settings_.clientSecret);
    request.maxAnswerBytes = 64 * 1024;
    request.timeout = std::chrono::seconds(20);
    return request;
}

ProviderReading GoogleAdsProvider::readTokenAnswer(const IncomingAnswer& answer) {
    const std::string label = std::string(kLabel) + " sign-in";
    // The body is parsed before the HTTP outcome is judged, so that a failing answer's "error"
    // field can name the cause.
    const std::optional<QJsonObject> object =
        answer.oversized || answer.curlCode != 0 ? std::nullopt : ReadJsonObject(answer.body);
    if (std::optional<ProviderReading> failed = ReadHttpOutcome(answer, label)) {
        // invalid_grant: the refresh token was revoked or expired; invalid_client: the OAuth
        // client is wrong. Both need the user to connect the account again.
        if (object && object->value("error").isString()) {
            const std::string error = object->value("error").toString().toStdString();
            // These three error codes replace the HTTP failure with BadCredentials. Any other code
            // is appended to the HTTP reason after filtering.
            if (error == "invalid_grant" || error == "invalid_client" ||
                error == "unauthorized_client")
                failed = FailedReading(ProviderFailure::BadCredentials,
                                       label + ": bad credentials (" + error + ")");
            else
                failed->reason += ": " + SafeReasonText(error, secrets());
        }
        return *failed;
    }
    const QString token = object ? object->value("access_token").toString() : QString();
    if (token.isEmpty())
        return FailedReading(ProviderFailure::Malformed,
                             label + ": malformed answer (no access token)");
    // The token goes into every request's Authorization header as it stands: a line break
    // would add header lines of the answer's choosing, a NUL would cut the header short.
    if (!IsBearerToken(token.toStdString()))
        return FailedReading(ProviderFailure::Malformed,
                             label + ": malformed answer (the access token holds characters "
                                     "no token may hold)");
    // A missing expires_in counts as 3600 seconds. One that is present but unreadable, zero or
    // negative fails the sign-in.
    const std::optional<long long> lifetime =
        object->contains("expires_in") ? ReadCount(object->value("expires_in")) : 3600;
    if (!lifetime || *lifetime <= 0)
        return FailedReading(ProviderFailure::Malformed,
                             label + ": malformed answer (no token lifetime)");
    // Renewed a minute early, or halfway through a lifetime too short for that.
    const std::chrono::milliseconds life =
        std::chrono::seconds(std::min<long long>(*lifetime, 86400));
    // Worked through: 3600 s is used for 3540 s, and 200000 s is capped at 86400 and used for
    // 86340 s. 100 s is not over 120, so it is used for 50 s.
    const std::chrono::milliseconds use = life > 2 * kRenewEarly ? life - kRenewEarly : life / 2;
    accessToken_ = token.toStdString();
    // The steady clock is used, so changes to the wall clock do not move the renewal moment.
    accessTokenExpires_ = std::chrono::steady_clock::now() + use;
    return {};
}

OutgoingRequest GoogleAdsProvider::buildRequest(const std::vector<std::string>& terms,
                                                const MarketLocale& locale) const {
    const std::string keywords = JsonStringList(terms);
    OutgoingRequest request;
    request.method = "POST";
    // The customer id's digits go into the path; an id without any digits leaves that segment
    // empty.
    request.url =
        apiUrl("/customers/" + DigitsOnly(settings_.customerId) + ":generateKeywordIdeas");
    request.headers = authHeaders();
    request.headers.push_back("Content-Type: application/json");
    // The language and location numbers become Google resource names. The search network is fixed,
    // and at most 1000 ideas are asked for in a single page.
    request.body =
        "{\"keywordSeed\":{\"keywords\":[" + keywords + "]},\"language\":\"languageConstants/" +
        std::to_string(locale.languageConstant) +
        "\",\"geoTargetConstants\":[\"geoTargetConstants/" + std::to_string(locale.locationCode) +
        "\"],\"keywordPlanNetwork\":\"GOOGLE_SEARCH\",\"pageSize\":1000}";
    request.timeout = std::chrono::seconds(60);
    return request;
}

std::optional<ProviderReading>
GoogleAdsProvider::readError(const IncomingAnswer& answer,
                             const std::vector<std::string>& terms) const {
    std::optional<ProviderReading> failed = ReadHttpOutcome(answer, kLabel);
    if (!failed)
        return std::nullopt;
    const std::vector<std::string> hidden = secrets(); // before a refused token is dropped
    // Dropping the token on a 401 makes needsAccessToken ask for a new sign-in before the next
    // call.
    if (answer.httpStatus == 401)
        accessToken_.clear();
    // A path Google does not know is a version it no longer serves: every call would fail the
    // same way until the configuration names a current one.
    if (answer.curlCode == 0 && !answer.oversized && answer.httpStatus == 404)
        return versionNotServed();
    const std::optional<QJsonObject> object =
        answer.oversized || answer.curlCode != 0 ? std::nullopt : ReadJsonObject(answer.body);
    // Without a JSON error object, the HTTP failure stands as ReadHttpOutcome gave it.
    if (!object || !object->value("error").isObject())
        return failed;
    const QJsonObject error = object->value("error").toObject();
    const std::string status =
        SafeReasonText(error.value("status").toString().toStdString(), hidden, 40);
    const std::string message =
        SafeReasonText(error.value("message").toString().toStdString(), hidden);
    // An UNIMPLEMENTED error whose message names the configured version is treated like the 404:
    // that version is no longer served.
    if (status == "UNIMPLEMENTED" && NamesVersion(message, settings_.apiVersion))
        return versionNotServed();
    // This error code is searched anywhere in the error and overrides the status-based mapping
    // below.
    if (HoldsErrorCode(error, QStringLiteral("CLOUD_PROJECT_NOT_APPROVED_FOR_PRODUCTION")))
        return FailedReading(
            ProviderFailure::BadCredentials,
            std::string(kLabel) +
                ": bad credentials: the Cloud project has Test access only, which reaches no "
                "real account: apply for Explorer access on the project's Google Ads API "
                "overview page in the Cloud console");
    // The retry delay comes from the error's details when present, otherwise from the answer's own
    // Retry-After.
    if (status == "RESOURCE_EXHAUSTED") {
        failed = FailedReading(ProviderFailure::RateLimited,
                               std::string(kLabel) + ": rate-limited (" + status + ")", true,
                               FindRetryDelay(error.value("details")));
        if (!failed->retryAfter)
            failed->retryAfter = answer.retryAfter;
    } else if (status == "INVALID_ARGUMENT") {
        // Google refuses some keywords outright (policy, length): the seed gets no ideas.
        failed = FailedReading(ProviderFailure::Refused, std::string(kLabel) + ": refused");
        // Every term of the call is marked refused, since Google refuses the seed as a whole.
        failed->refusedTerms = terms;
    } else if (!status.empty() && failed->failure != ProviderFailure::RateLimited) {
        failed->reason += " " + status;
    }
    if (!message.empty())
        failed->reason += ": " + message;
    return failed;
}

ProviderReading GoogleAdsProvider::versionNotServed() const {
    return FailedReading(ProviderFailure::Refused,
                         "Google Ads API version " + settings_.apiVersion +
                             " is no longer served: set [google_ads] api_version to a current "
                             "one");
}

ProviderReading GoogleAdsProvider::readAnswer(const IncomingAnswer& answer,
                                              const std::vector<std::string>& terms) const {
    if (std::optional<ProviderReading> failed = readError(answer, terms))
        return *failed;
    // readError found nothing wrong, so the body is parsed here on its own.
    const std::optional<QJsonObject> object = ReadJsonObject(answer.body);
    if (!object)
        return FailedReading(ProviderFailure::Malformed,
                             std::string(kLabel) + ": malformed answer (not a JSON object)");
    const QJsonValue results = object->value("results");
    // An absent "results" gives an empty reading. A "results" that is present but not an array
    // fails.
    if (!results.isUndefined() && !results.isArray())
        return FailedReading(ProviderFailure::Malformed,
                             std::string(kLabel) + ": malformed answer (results)");
    ProviderReading reading;
    // A seed without ideas comes back as {} : no suggestions, not a failure.
    for (const QJsonValue& value : results.toArray()) {
        const QJsonObject idea = value.toObject();
        const QJsonValue text = idea.value("text");
        // Ideas without a non-empty string text are skipped rather than failing the reading.
        if (!text.isString() || text.toString().isEmpty())
            continue;
        reading.suggestions.push_back(
            {text.toString().toStdString(),
             ReadCount(idea.value("keywordIdeaMetrics").toObject().value("avgMonthlySearches")),
             ReadGoogleAdsMonthlySearches(idea)});
    }
    return reading;
}

OutgoingRequest GoogleAdsProvider::checkRequest(const MarketLocale&) const {
    // Lists the accounts the sign-in reaches: proves the token and the API access, spends no
    // keyword-planning quota.
    OutgoingRequest request;
    // The version path is built the same way as in buildRequest, so a version no longer served
    // also fails the check.
    request.url = apiUrl("/customers:listAccessibleCustomers");
    request.headers = authHeaders();
    request.maxAnswerBytes = 256 * 1024;
    request.timeout = std::chrono::seconds(20);
    return request;
}

ProviderReading GoogleAdsProvider::readCheckAnswer(const IncomingAnswer& answer) const {
    // The check has no terms, so an INVALID_ARGUMENT here names none as refused.
    if (std::optional<ProviderReading> failed = readError(answer, {}))
        return *failed;
    const std::optional<QJsonObject> object = ReadJsonObject(answer.body);
    if (!object)
        return FailedReading(ProviderFailure::Malformed,
                             std::string(kLabel) + ": malformed answer (not a JSON object)");
    // Beyond a readable JSON answer, the check passes only when the configured customer id holds
    // digits, because buildRequest puts those digits in its path.
    const std::string customer = DigitsOnly(settings_.customerId);
    if (customer.empty())
        return FailedReading(ProviderFailure::Refused,
                             std::string(kLabel) + ": refused: no customer id configured");
    return {};
}

} // namespace market
