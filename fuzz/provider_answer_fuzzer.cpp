// Every live provider's answer readers on any answer: no crash, counts and searches never
// negative, either a failure with its reason or figures (never both), one count per term asked,
// only passing failures retryable, no credential in a reason in any spelling it may take (raw,
// percent- or form-encoded, JSON-escaped, the Base64 of login:password), a cost that can be
// added up, and, after a sign-in, no header or address that holds CR, LF or NUL.
//
// The first byte picks the provider and the reader (answer, account check, sign-in), the second
// the HTTP status and transport outcome, the third how many terms a batch holds; the rest is
// the body.
#include "fuzz/FuzzCheck.h"

#include "providers/Provider.h"
#include "providers/RequestSafety.h"
#include "providers/SecretSpellings.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using market::ProviderFailure;
using market::ProviderKind;

struct Choice {
    const char* id;
    ProviderKind kind;
};

constexpr Choice kProviders[] = {
    {"dataforseo", ProviderKind::Demand}, {"dataforseo-ads", ProviderKind::Demand},
    {"google-ads", ProviderKind::Demand}, {"dataforseo", ProviderKind::Supply},
    {"serpapi", ProviderKind::Supply},    {"wikipedia", ProviderKind::Supply},
};
constexpr std::size_t kProviderCount = sizeof kProviders / sizeof kProviders[0];

constexpr long kStatuses[] = {200, 200, 200, 200, 201, 400, 401, 402, 403, 404, 408, 429, 500, 503};
constexpr std::size_t kStatusCount = sizeof kStatuses / sizeof kStatuses[0];

// Texts the answers cannot hold unless a reader echoed a credential it was given. Each holds
// bytes that its spellings write differently: a blank, "+/=&%", a letter beyond ASCII, a
// control byte.
const std::vector<std::string> kSecrets = {"fz-login+4411@x", "fz pass/9dd2=\xC3\xA9\x01",
                                           "fz-key+77e1&%", "1//fz-refresh-0b3 \xC3\xA9",
                                           "fz-secret\x02"
                                           "c5a=/"};

// Every spelling of each secret a reason must not hold.
std::vector<std::string> Forbidden(const market::ProviderSettings& settings) {
    std::vector<std::string> forbidden;
    for (const std::string* secret : {&settings.login, &settings.password, &settings.apiKey,
                                      &settings.refreshToken, &settings.clientSecret}) {
        if (secret->empty())
            continue;
        for (std::string& spelling : market::SecretSpellings(*secret))
            forbidden.push_back(std::move(spelling));
    }
    if (!settings.login.empty()) {
        const QByteArray pair = QByteArray::fromStdString(settings.login + ":" + settings.password);
        forbidden.push_back(pair.toBase64().toStdString());
        forbidden.push_back(pair.toBase64(QByteArray::Base64UrlEncoding).toStdString());
    }
    return forbidden;
}

// A request as libcurl would send it holds no line break or NUL where it writes it as it
// stands, and a bearer token within its alphabet.
void CheckRequest(const market::OutgoingRequest& request) {
    FUZZ_CHECK(market::UnsafeRequestPart(request).empty());
    for (const std::string& header : request.headers) {
        if (header.rfind("Authorization: Bearer ", 0) == 0)
            FUZZ_CHECK(market::IsBearerToken(header.substr(22)));
    }
}

// Each provider holds only its own credentials, as the service gives them.
market::ProviderSettings Settings(std::string_view id) {
    market::ProviderSettings settings;
    settings.baseUrl = "http://127.0.0.1:9";
    settings.tokenUrl = "http://127.0.0.1:9/token";
    settings.customerId = "1234567890";
    settings.pricePerCallUsd = 0.015;
    if (id.rfind("dataforseo", 0) == 0) {
        settings.login = kSecrets[0];
        settings.password = kSecrets[1];
    } else if (id == "serpapi") {
        settings.apiKey = kSecrets[2];
    } else if (id == "google-ads") {
        settings.refreshToken = kSecrets[3];
        settings.clientSecret = kSecrets[4];
    }
    return settings;
}

bool Retryable(ProviderFailure failure) {
    return failure == ProviderFailure::RateLimited || failure == ProviderFailure::ServerError ||
           failure == ProviderFailure::TimedOut;
}

void CheckCommon(const market::ProviderReading& reading,
                 const std::vector<std::string>& forbidden) {
    FUZZ_CHECK(std::isfinite(reading.costUsd) && reading.costUsd >= 0);
    for (const std::string& spelling : forbidden) {
        if (reading.reason.find(spelling) != std::string::npos) {
            std::fprintf(stderr, "reason: %s\nholds: %s\n", reading.reason.c_str(),
                         spelling.c_str());
            FUZZ_CHECK(reading.reason.find(spelling) == std::string::npos);
        }
    }
    FUZZ_CHECK(!reading.retryable || Retryable(reading.failure));
    if (reading.failure != ProviderFailure::None) {
        FUZZ_CHECK(!reading.reason.empty());
        FUZZ_CHECK(reading.counts.empty() && reading.suggestions.empty());
    }
    for (const market::TermCount& count : reading.counts)
        FUZZ_CHECK(!count.pages || *count.pages >= 0);
    for (const market::ProviderSuggestion& suggestion : reading.suggestions) {
        FUZZ_CHECK(!suggestion.term.empty());
        FUZZ_CHECK(!suggestion.searches || *suggestion.searches >= 0);
    }
}

// A Supply reading that succeeded accounts for each term asked, in order: a count, or a
// refusal.
void CheckSupply(const market::ProviderReading& reading, const std::vector<std::string>& terms) {
    if (reading.failure != ProviderFailure::None)
        return;
    FUZZ_CHECK(reading.counts.size() + reading.refusedTerms.size() == terms.size());
    std::size_t counted = 0;
    for (const std::string& term : terms) {
        if (counted < reading.counts.size() && reading.counts[counted].term == term)
            ++counted;
    }
    FUZZ_CHECK(counted == reading.counts.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const Choice& choice = kProviders[data[0] % kProviderCount];
    const int reader = (data[0] / kProviderCount) % 3;
    market::IncomingAnswer answer;
    answer.httpStatus = kStatuses[data[1] % kStatusCount];
    answer.oversized = (data[1] & 0x80) && (data[1] & 0x40);
    if ((data[1] & 0xc0) == 0x80) {
        answer.curlCode = 28;
        answer.transportError = "Timeout was reached";
    }
    if (data[1] & 0x20)
        answer.retryAfter = std::chrono::seconds(data[2]);
    if (!answer.oversized && answer.curlCode == 0)
        answer.body.assign(reinterpret_cast<const char*>(data) + 3, size - 3);

    const market::ProviderSettings settings = Settings(choice.id);
    const std::vector<std::string> secrets = Forbidden(settings);
    std::unique_ptr<market::Provider> provider =
        market::MakeProvider(choice.id, choice.kind, settings);
    FUZZ_CHECK(provider != nullptr);
    // As many terms as the provider takes in a call, as the client gives it.
    std::vector<std::string> terms = {"learn guitar"};
    const std::size_t most = std::min<std::size_t>(4, provider->maxTermsPerCall());
    for (std::size_t i = 1; i < 1 + data[2] % most; ++i)
        terms.push_back("term " + std::to_string(i));
    if (reader == 0) {
        const market::ProviderReading reading = provider->readAnswer(answer, terms);
        CheckCommon(reading, secrets);
        if (choice.kind == ProviderKind::Supply)
            CheckSupply(reading, terms);
        else
            FUZZ_CHECK(reading.counts.empty());
    } else if (reader == 1) {
        const market::ProviderReading reading = provider->readCheckAnswer(answer);
        CheckCommon(reading, secrets);
        FUZZ_CHECK(reading.counts.empty() && reading.suggestions.empty());
    } else if (provider->needsAccessToken()) {
        const market::ProviderReading reading = provider->readTokenAnswer(answer);
        CheckCommon(reading, secrets);
        // A sign-in either fails or leaves a token to call with.
        FUZZ_CHECK((reading.failure == ProviderFailure::None) != provider->needsAccessToken());
        if (!provider->needsAccessToken()) {
            const market::OutgoingRequest request = provider->buildRequest(terms, {});
            for (const std::string& spelling : secrets)
                FUZZ_CHECK(request.url.find(spelling) == std::string::npos);
            CheckRequest(request);
            CheckRequest(provider->checkRequest({}));
        }
    }
    return 0;
}
