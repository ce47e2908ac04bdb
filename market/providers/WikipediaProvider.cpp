/*
 * Counts Wikipedia pages that match a quoted phrase, using the MediaWiki search API, with one term
 * per call and no key. searchRequest builds the one request shape that both lookups and the check
 * use, and readAnswer reads the totalhits figure from its answer. readCheckAnswer reuses
 * readAnswer on a fixed term, passes only when a count came back, and then drops that count.
 */
#include "providers/WikipediaProvider.h"

#include "providers/ProviderAnswer.h"
#include "providers/RequestSafety.h"

#include <QJsonObject>

namespace market {

namespace {

constexpr const char* kLabel = "Wikipedia";
// The service always names its contact (the build's home page and support address); this is
// only for a provider made without one.
constexpr const char* kDefaultUserAgent = "corvendi-market/2";

} // namespace

WikipediaProvider::WikipediaProvider(ProviderSettings settings)
    : DescribedProvider("wikipedia", ProviderKind::Supply, std::move(settings)) {}

std::optional<ProviderReading> WikipediaProvider::refusedSettings() const {
    // Only the address is screened; this provider sends no credential.
    return RefusedAddress(kLabel, "base_url", settings_.baseUrl);
}

OutgoingRequest WikipediaProvider::searchRequest(const std::string& term) const {
    OutgoingRequest request;
    // srinfo=totalhits asks for the count, while srlimit=1 and an empty srprop ask for as little
    // else as possible, since only the count is read.
    request.url = JoinUrl(settings_.baseUrl, "/w/api.php") + "?action=query&list=search&srsearch=" +
                  EncodeQueryValue(QuotedPhrase(term), false) +
                  "&srinfo=totalhits&srlimit=1&srprop=&format=json";
    // A User-Agent header is always sent; the default is used when the settings hold none.
    request.headers.push_back("User-Agent: " + (settings_.userAgent.empty()
                                                    ? std::string(kDefaultUserAgent)
                                                    : settings_.userAgent));
    // 256 KiB and 20 seconds, both below the request defaults, because the answer holds little
    // more than one number.
    request.maxAnswerBytes = 256 * 1024;
    request.timeout = std::chrono::seconds(20);
    return request;
}

OutgoingRequest WikipediaProvider::buildRequest(const std::vector<std::string>& terms,
                                                const MarketLocale&) const {
    // Only the first term is asked; an empty list searches an empty quoted phrase.
    return searchRequest(terms.empty() ? std::string() : terms.front());
}

ProviderReading WikipediaProvider::readAnswer(const IncomingAnswer& answer,
                                              const std::vector<std::string>& terms) const {
    if (std::optional<ProviderReading> failed = ReadHttpOutcome(answer, kLabel))
        return *failed;
    const std::optional<QJsonObject> object = ReadJsonObject(answer.body);
    if (!object)
        return FailedReading(ProviderFailure::Malformed,
                             std::string(kLabel) + ": malformed answer (not a JSON object)");
    // The API can report an error inside an answer that passed the HTTP check, so the body is
    // checked for one.
    if (object->value("error").isObject()) {
        const QJsonObject error = object->value("error").toObject();
        const std::string code = error.value("code").toString().toStdString();
        // No secrets are passed for masking, since this provider is configured with none.
        const std::string info = SafeReasonText(error.value("info").toString().toStdString(), {});
        // maxlag and ratelimited ask the caller to come back later.
        if (code == "maxlag" || code == "ratelimited")
            return FailedReading(ProviderFailure::RateLimited,
                                 std::string(kLabel) + ": rate-limited: " + info, true,
                                 answer.retryAfter);
        return FailedReading(ProviderFailure::Refused, std::string(kLabel) + ": refused: " + info);
    }
    if (!object->value("query").isObject())
        return FailedReading(ProviderFailure::Malformed,
                             std::string(kLabel) + ": malformed answer (no query)");
    // Each missing level yields an empty object, so a missing totalhits reaches ReadCount as an
    // undefined value instead of stopping the read.
    const QJsonValue hits =
        object->value("query").toObject().value("searchinfo").toObject().value("totalhits");
    ProviderReading reading;
    reading.counts.push_back({terms.empty() ? std::string() : terms.front(), ReadCount(hits)});
    return reading;
}

OutgoingRequest WikipediaProvider::checkRequest(const MarketLocale&) const {
    // The check is a real search on a fixed common word, so it tests the same request shape the
    // lookups use.
    return searchRequest("encyclopedia");
}

ProviderReading WikipediaProvider::readCheckAnswer(const IncomingAnswer& answer) const {
    ProviderReading reading = readAnswer(answer, {"encyclopedia"});
    // With failure None, counts holds exactly one entry. The check treats a missing total as
    // Malformed, though a lookup would keep it as a term with no figure.
    if (reading.failure == ProviderFailure::None && !reading.counts.front().pages)
        return FailedReading(ProviderFailure::Malformed,
                             std::string(kLabel) + ": malformed answer (no totalhits)");
    // The count is dropped so that a passed check carries no figures.
    reading.counts.clear();
    return reading;
}

} // namespace market
