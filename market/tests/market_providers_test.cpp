// Each provider against a fake of its server on 127.0.0.1 answering in the documented shapes:
// the request bytes, the figures read (null apart from zero, counts above 32 bits exact), the
// DataForSEO status codes inside HTTP 200, the Google Ads sign-in step, and reasons that never
// hold a credential.
#include "FakeProviderServer.h"
#include "ProviderTestSupport.h"

#include "providers/ProviderAnswer.h"
#include "providers/ProviderTable.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <set>

using market::HttpClient;
using market::MakeProvider;
using market::Pacing;
using market::ProviderClient;
using market::ProviderFailure;
using market::ProviderKind;
using market::ProviderReading;
using market::ProviderSettings;
using provider_test::Lookup;
using provider_test::QuickLimits;
using Reply = FakeProviderServer::Reply;
using Request = FakeProviderServer::Request;

namespace {

// Each credential is a distinctive string, so a plain substring search in a reason, a request head
// or a target shows whether that value leaked; ExpectNoCredentialIn and ExpectDataForSeoRequest
// search for them this way.
constexpr const char* kLogin = "dfs-login-31c0";
constexpr const char* kPassword = "dfs-pass-8e2b4f";
constexpr const char* kRefreshToken = "1//refresh-77ab";
constexpr const char* kClientSecret = "GOCSPX-secret-19";
constexpr const char* kAccessToken = "ya29.access-5e";

// "dfs-login-31c0:dfs-pass-8e2b4f" in Base64.
constexpr const char* kBasic = "Basic ZGZzLWxvZ2luLTMxYzA6ZGZzLXBhc3MtOGUyYjRm";

// Builds a DataForSEO provider aimed at the fake server. Pacing{1000, 10, 1} means 1000 calls per
// second, a burst of 10 and one call in flight, so tests never wait on the documented pace. The id
// picks the variant: "dataforseo-ads" gives the Google Ads keyword data endpoint.
std::shared_ptr<market::Provider> DataForSeo(ProviderKind kind, const FakeProviderServer& server,
                                             const std::string& id = "dataforseo") {
    ProviderSettings settings;
    settings.baseUrl = server.baseUrl();
    settings.login = kLogin;
    settings.password = kPassword;
    settings.pacing = market::Pacing{1000, 10, 1};
    return MakeProvider(id, kind, settings);
}

// Writes DataForSEO's outer JSON around a tasks text that is spliced in raw. An empty tasks text
// gives an empty list, and any other text must already be valid JSON. std::to_string writes six
// decimals, so 0.0101 appears as 0.010100 and the status 20000 appears as its plain digits.
std::string Envelope(const std::string& tasks, int status = 20000, double cost = 0.0101) {
    return R"({"version":"0.1.20261101","status_code":)" + std::to_string(status) +
           R"(,"status_message":"Ok.","time":"0.5 sec.","cost":)" + std::to_string(cost) +
           R"(,"tasks_count":1,"tasks_error":0,"tasks":[)" + tasks + "]}";
}

// Writes one task object whose result is spliced in raw. Callers pass "null" for a refused or
// failed task. The message goes in unescaped, so it must hold no quote or backslash.
std::string Task(const std::string& result, int status = 20000, double cost = 0.0101,
                 const std::string& message = "Ok.") {
    return R"({"id":"12101418-1535-0387-0000-6e6f0e5a7a3d","status_code":)" +
           std::to_string(status) + R"(,"status_message":")" + message +
           R"(","time":"0.4 sec.","cost":)" + std::to_string(cost) +
           R"(,"result_count":1,"path":["v3"],"data":{},"result":)" + result + "}";
}

// Checks only the five fixed constants, as plain substrings. ExpectNoSpellingIn covers the encoded
// forms.
void ExpectNoCredentialIn(const ProviderReading& reading) {
    for (const char* secret : {kLogin, kPassword, kRefreshToken, kClientSecret, kAccessToken})
        EXPECT_EQ(reading.reason.find(secret), std::string::npos) << reading.reason;
}

// Google Ads settings that sign in and call at the fake Server, as quickly as it answers.
ProviderSettings GoogleSettings(const FakeProviderServer& server, const std::string& refreshToken,
                                const std::string& clientSecret) {
    // The token URL points at "/token" on the same fake as the API calls, so a single handler sees
    // both the sign-in and the Ads calls and tells them apart by path.
    ProviderSettings settings;
    settings.baseUrl = server.baseUrl();
    settings.tokenUrl = server.baseUrl() + "/token";
    settings.refreshToken = refreshToken;
    settings.clientId = "client-1.apps.googleusercontent.com";
    settings.clientSecret = clientSecret;
    settings.customerId = "1234567890";
    settings.pacing = market::Pacing{1000, 10, 1};
    return settings;
}

// Every DataForSEO call must carry kBasic. Searching the whole head for the password shows it
// travels only inside Base64. Searching the target for the login shows that no credential rides in
// the query string.
void ExpectDataForSeoRequest(const Request& request, const std::string& path) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, path);
    EXPECT_EQ(request.header("Authorization"), kBasic);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.head.find(kPassword), std::string::npos);
    EXPECT_EQ(request.target.find(kLogin), std::string::npos);
}

// The id lists are compared in order. Every listed id must build with empty settings. An id
// registered only for the other kind, or not registered at all, makes MakeProvider return null.
TEST(Providers, RegistryKnowsEachProviderOnceForItsKind) {
    EXPECT_EQ(market::ProviderIds(ProviderKind::Demand),
              (std::vector<std::string>{"dataforseo", "dataforseo-ads", "google-ads"}));
    EXPECT_EQ(market::ProviderIds(ProviderKind::Supply),
              (std::vector<std::string>{"dataforseo", "serpapi", "wikipedia"}));
    for (const ProviderKind kind : {ProviderKind::Demand, ProviderKind::Supply}) {
        for (const std::string& id : market::ProviderIds(kind)) {
            const auto provider = MakeProvider(id, kind, {});
            ASSERT_TRUE(provider) << id;
            EXPECT_EQ(provider->id(), id);
            EXPECT_EQ(provider->kind(), kind);
            EXPECT_FALSE(provider->label().empty());
            EXPECT_EQ(market::DefaultBaseUrl(id, kind).rfind("https://", 0), 0u);
        }
    }
    EXPECT_FALSE(MakeProvider("serpapi", ProviderKind::Demand, {}));
    EXPECT_FALSE(MakeProvider("google-ads", ProviderKind::Supply, {}));
    EXPECT_FALSE(MakeProvider("bing", ProviderKind::Supply, {}));
    EXPECT_EQ(MakeProvider("wikipedia", ProviderKind::Supply, {})->label(), "Wikipedia articles");
}

struct PriceCase {
    const char* id;
    ProviderKind kind;
    std::size_t terms;
    double usd; // the documented price
    Pacing pacing;
};

// The documented prices and paces, from the one table, are what the providers estimate and
// keep to; SerpApi's is the user's plan's.
TEST(Providers, PricesAndPacesComeFromTheProviderTable) {
    // Worked prices: the labs call is 0.01 + 1000 × 0.0001 = 0.11 for one term. Two Ads terms at
    // 0.075 cost 0.15. 1000 SERP terms at 0.002 cost 2. 1000 SerpApi terms at the plan's 0.02 cost
    // 20. Google Ads and Wikipedia cost 0, so paid() must be false for them.
    const PriceCase cases[] = {
        {"dataforseo", ProviderKind::Demand, 1, 0.01 + 1000 * 0.0001, {20, 10, 10}},
        {"dataforseo-ads", ProviderKind::Demand, 2, 2 * 0.075, {0.2, 1, 1}},
        {"google-ads", ProviderKind::Demand, 1, 0, {1, 1, 1}},
        {"dataforseo", ProviderKind::Supply, 1000, 1000 * 0.002, {30, 10, 20}},
        {"serpapi", ProviderKind::Supply, 1000, 1000 * 0.02, {100, 10, 10}},
        {"wikipedia", ProviderKind::Supply, 1000, 0, {10, 2, 1}},
    };
    ProviderSettings settings;
    // Only the SerpApi row's expected figure uses 0.02. The other rows hold their table price with
    // this setting present, which shows that they ignore it.
    settings.pricePerCallUsd = 0.02;
    for (const PriceCase& c : cases) {
        SCOPED_TRACE(c.id);
        const auto provider = MakeProvider(c.id, c.kind, settings);
        ASSERT_TRUE(provider);
        EXPECT_NEAR(provider->estimatedCostUsd(c.terms), c.usd, 1e-9);
        // paid() must be true exactly when the estimate is above zero, checked here against each
        // expected figure.
        EXPECT_EQ(provider->paid(), c.usd > 0);
        EXPECT_EQ(provider->pacing().callsPerSecond, c.pacing.callsPerSecond);
        EXPECT_EQ(provider->pacing().burst, c.pacing.burst);
        EXPECT_EQ(provider->pacing().maxInFlight, c.pacing.maxInFlight);
        const market::ProviderDescriptor* line = market::FindProviderDescriptor(c.id, c.kind);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->label, provider->label());
        // rfind with a start of 0 tests that the configuration key begins with '['.
        EXPECT_EQ(line->baseUrlKey.rfind("[", 0), 0u);
        EXPECT_EQ(line->priceChecked.size(), 10u); // a date, 2026-12-13
    }
    // The configuration's pace wins over the documented one.
    settings.pacing = Pacing{0.5, 1, 1};
    // A pace set in the settings must replace the table's pace: 0.5 calls per second here against
    // SerpApi's documented 100.
    EXPECT_EQ(MakeProvider("serpapi", ProviderKind::Supply, settings)->pacing().callsPerSecond,
              0.5);
}

TEST(Providers, EveryFailureHasItsOwnText) {
    // Every enum value from 0 through CapReached is fed to FailureText, which assumes the values
    // are contiguous and that CapReached is the last one. The set collapses repeated texts, so a
    // size equal to the number of values means no two failures share a text.
    std::set<std::string> texts;
    for (int f = 0; f <= static_cast<int>(ProviderFailure::CapReached); ++f)
        texts.insert(market::FailureText(static_cast<ProviderFailure>(f)));
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(ProviderFailure::CapReached) + 1);
    EXPECT_STREQ(market::FailureText(ProviderFailure::BadCredentials), "bad credentials");
    EXPECT_STREQ(market::FailureText(ProviderFailure::RateLimited), "rate-limited");
}

TEST(Providers, ReasonTextsHideSecretsEvenWhereTheyAreCut) {
    struct Case {
        std::string text;
        std::size_t maxChars;
        std::string expected;
    };
    // The secret list also holds an empty string, and the expected outputs hold no mask between
    // characters, so an empty entry must match nothing.
    const std::string secret = "s3cr3t-key";
    const std::vector<Case> cases = {
        {"bad key s3cr3t-key, try s3cr3t-key again", 160, "bad key ***, try *** again"},
        {"0123456789s3cr3t-key", 14, "0123456789***"}, // cut inside the secret
        {"line\nbreak\x01s3cr3t-key", 160, "line break ***"},
        {"GET /a?key=s3cr3t%2dkey&q=1", 160, "GET /a?key=***&q=1"}, // any escape, any case
        {"{\"key\":\"s3cr3t\\u002Dkey\"}", 160, "{\"key\":\"***\"}"},
        {"0123456789s3cr3t%2Dkey", 14, "0123456789***"},
        {"", 160, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(market::SafeReasonText(c.text, {secret, ""}, c.maxChars), c.expected);
    }
}

// Credentials as a provider may echo them: as sent in a URL or a form, inside a JSON text, as
// the Basic header carries them. Each holds bytes that spellings differ in, a letter beyond
// ASCII and a control byte, which the reason's printable step must not reach first.
struct Spelling {
    // The name labels the trace output. spell maps one credential to a single encoded form that a
    // server might echo back.
    const char* name;
    std::function<std::string(const std::string&)> spell;
};

// Lowercases the two characters after each '%', so "%2F" becomes "%2f", because encoders differ in
// hex case. The i < text.size() bound keeps a '%' at the very end from reading past the string.
std::string LowerHexEscapes(std::string text) {
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1))
        for (std::size_t i = at + 1; i < at + 3 && i < text.size(); ++i)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    return text;
}

// Every byte beyond ASCII or below a blank as \uXXXX, as some JSON writers send it.
std::string JsonUnicodeEscaped(const std::string& text) {
    std::string out;
    for (const QChar c : QString::fromStdString(text)) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\') {
            out += static_cast<char>(c.unicode());
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c.unicode());
            out += escaped;
        }
    }
    return out;
}

// Built once and shared by ExpectNoSpellingIn and the echo test. Both walk the same six spellings.
const std::vector<Spelling>& Spellings() {
    static const std::vector<Spelling> spellings = {
        {"raw", [](const std::string& s) { return s; }},
        {"percent-encoded",
         [](const std::string& s) { return market::EncodeQueryValue(s, false); }},
        {"percent-encoded, lower-case hex",
         [](const std::string& s) { return LowerHexEscapes(market::EncodeQueryValue(s, false)); }},
        {"form-encoded", [](const std::string& s) { return market::EncodeQueryValue(s, true); }},
        {"JSON-escaped",
         [](const std::string& s) {
             // JsonString returns a quoted literal. Dropping its first and last character leaves
             // the form the credential takes inside a larger JSON string.
             const std::string literal = market::JsonString(s);
             return literal.substr(1, literal.size() - 2);
         }},
        {"JSON \\u-escaped", JsonUnicodeEscaped},
    };
    return spellings;
}

// All but the login hold a two-byte UTF-8 letter and a control byte or DEL. Each also holds a '+',
// '/', '=' or '&', so the raw, percent, form and JSON spellings all differ from one another.
const std::string kOddLogin = "dfs+user@example.org";
const std::string kOddPassword = "pw \xC3\xA9+/=&%\x01z9";
const std::string kOddKey = "serpkey+/=&4471x \xC3\xA9\x7f";
const std::string kOddRefreshToken = "1//0g\xC3\xA9+/= \x02refresh";
const std::string kOddClientSecret = "GOCSPX-s\xC3\xA9+/&\x03";

// Gives the Base64 text alone, without the "Basic " prefix, so a search finds it inside a full
// header as well.
std::string BasicOf(const std::string& login, const std::string& password) {
    return QByteArray::fromStdString(login + ":" + password).toBase64().toStdString();
}

// A reason holds no spelling of any credential, and only printable ASCII.
void ExpectNoSpellingIn(const std::string& reason, const std::vector<std::string>& credentials) {
    // The DataForSEO Basic value is always forbidden, even for providers that never send it. For
    // those it simply cannot appear.
    std::vector<std::string> forbidden = {BasicOf(kOddLogin, kOddPassword)};
    for (const std::string& credential : credentials) {
        for (const Spelling& spelling : Spellings())
            forbidden.push_back(spelling.spell(credential));
        // What is left when unprintable bytes are blanked before the secret is looked for.
        std::string blanked = credential;
        // Traced on the odd password: "pw ", then the two bytes of "é" as two blanks, then
        // "+/=&%", then \x01 as a blank, then "z9". That gives "pw   +/=&% z9", the text a reason
        // would hold if it blanked unprintable bytes before masking.
        for (char& c : blanked)
            c = c >= 0x20 && c < 0x7f ? c : ' ';
        forbidden.push_back(blanked);
    }
    for (const std::string& form : forbidden)
        EXPECT_EQ(reason.find(form), std::string::npos) << "\"" << form << "\" in: " << reason;
    // char may be signed, so bytes of 0x80 and above come out negative and fail the first test,
    // just as control bytes and DEL fail one test or the other.
    for (const char c : reason)
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << reason;
}

// One provider's fake, answering every call with an error that quotes Echo.
struct EchoingProvider {
    const char* name;
    std::vector<std::string> credentials;
    // Gets each request and the echo text for the current spelling, and returns the error that
    // quotes it.
    std::function<Reply(const Request&, const std::string& echo)> reply;
    // Builds that provider's client aimed at the given fake, with the odd credentials.
    std::function<std::shared_ptr<market::Provider>(const FakeProviderServer&)> make;
};

std::vector<EchoingProvider> EchoingProviders() {
    // Shared by both Google entries, so each signs in with the odd refresh token and client
    // secret.
    const auto googleSettings = [](const FakeProviderServer& server) {
        return GoogleSettings(server, kOddRefreshToken, kOddClientSecret);
    };
    // Holds '~', '+', '/' and trailing '=', characters the sign-in accepts. That lets the Ads call
    // be reached, so its 403 is the error that echoes the credentials.
    const std::string goodToken =
        R"({"access_token":"ya29.a0Af-x_y~z+/==","expires_in":3599,"token_type":"Bearer"})";
    return {
        {"DataForSEO status_message",
         {kOddLogin, kOddPassword},
         [](const Request&, const std::string& echo) {
             // JsonString escapes the echo, so the body stays valid JSON whatever bytes the
             // spelling holds, and the provider reaches status_message.
             return Reply::json(R"({"status_code":40100,"status_message":)" +
                                    market::JsonString("Not authorised: " + echo) +
                                    R"(,"cost":0,"tasks":[]})",
                                401);
         },
         [](const FakeProviderServer& server) {
             ProviderSettings settings;
             settings.baseUrl = server.baseUrl();
             settings.login = kOddLogin;
             settings.password = kOddPassword;
             settings.pacing = market::Pacing{1000, 10, 1};
             return MakeProvider("dataforseo", ProviderKind::Supply, settings);
         }},
        {"SerpApi error",
         {kOddKey},
         [](const Request&, const std::string& echo) {
             // The echo sits after a "?" as part of a URL, the form a key takes in a query string.
             return Reply::json(R"({"error":)" +
                                    market::JsonString("Invalid API key in /search.json?" + echo) +
                                    "}",
                                401);
         },
         [](const FakeProviderServer& server) {
             ProviderSettings settings;
             settings.baseUrl = server.baseUrl();
             settings.apiKey = kOddKey;
             settings.pacing = market::Pacing{1000, 10, 1};
             return MakeProvider("serpapi", ProviderKind::Supply, settings);
         }},
        {"Google Ads message",
         {kOddRefreshToken, kOddClientSecret},
         [goodToken](const Request& request, const std::string& echo) {
             // Only the sign-in gets the good token. Every other path gets the 403 that quotes the
             // credentials.
             if (request.path() == "/token")
                 return Reply::json(goodToken);
             return Reply::json(
                 R"({"error":{"code":403,"message":)" +
                     market::JsonString("The caller does not have permission: " + echo) +
                     R"(,"status":"PERMISSION_DENIED"}})",
                 403);
         },
         [googleSettings](const FakeProviderServer& server) {
             return MakeProvider("google-ads", ProviderKind::Demand, googleSettings(server));
         }},
        {"Google sign-in error",
         {kOddRefreshToken, kOddClientSecret},
         [](const Request&, const std::string& echo) {
             // Every path gets the 400 here, the token endpoint included, so the failure and its
             // quoted echo come from the sign-in step.
             return Reply::json(
                 R"({"error":)" + market::JsonString("invalid_request " + echo) + "}", 400);
         },
         [googleSettings](const FakeProviderServer& server) {
             return MakeProvider("google-ads", ProviderKind::Demand, googleSettings(server));
         }},
    };
}

// Every reader that quotes a provider, against every spelling of its credentials: the reason
// names the failure and holds none of them, in any spelling, nor a byte it cannot print.
TEST(Providers, ReasonsHideEveryCredentialInEverySpelling) {
    // For each provider, one echo per spelling joins all its credentials with blanks. Only the
    // DataForSEO entry, found by its first credential, also gets the Basic header form.
    for (const EchoingProvider& provider : EchoingProviders()) {
        std::vector<std::pair<std::string, std::string>> echoes; // (what, echo)
        for (const Spelling& spelling : Spellings()) {
            std::string echo;
            for (const std::string& credential : provider.credentials)
                echo += spelling.spell(credential) + " ";
            echoes.emplace_back(spelling.name, echo);
        }
        if (provider.credentials.front() == kOddLogin)
            echoes.emplace_back("Basic header", "Basic " + BasicOf(kOddLogin, kOddPassword));
        for (const auto& [what, echo] : echoes) {
            SCOPED_TRACE(std::string(provider.name) + ", " + what);
            // Each echo gets a fresh server. The handler captures provider and echo by reference,
            // and both outlive the lookup made on this server.
            FakeProviderServer server(
                [&](const Request& request) { return provider.reply(request, echo); });
            HttpClient http;
            ProviderClient client(http, provider.make(server), QuickLimits());

            const ProviderReading reading = Lookup(client, {"learn guitar"});

            EXPECT_NE(reading.failure, ProviderFailure::None);
            // At least one mask must appear, so an echo is shown masked rather than dropped from
            // the reason whole.
            EXPECT_NE(reading.reason.find("***"), std::string::npos) << reading.reason;
            ExpectNoSpellingIn(reading.reason, provider.credentials);
        }
    }
}

// Five items are traced. A null volume stays empty, 0 stays 0, and 3000000000 needs more than 32
// bits. The item without a "keyword" is dropped, which leaves 4 suggestions. A null serp_info must
// not fail the answer.
TEST(Providers, DataForSeoLabsSuggestionsKeepNoDataApartFromZero) {
    FakeProviderServer server([](const Request&) {
        return Reply::json(Envelope(Task(
            R"([{"se_type":"google","seed_keyword":"learn guitar","items_count":4,"items":[
            {"keyword":"learn guitar online","keyword_info":{"search_volume":2400,"cpc":1.2},"serp_info":{"se_results_count":123000000}},
            {"keyword":"learn guitar fast","keyword_info":{"search_volume":null},"serp_info":null},
            {"keyword":"learn guitar chords","keyword_info":{"search_volume":0}},
            {"keyword":"learn guitar","keyword_info":{"search_volume":3000000000}},
            {"keyword_info":{"search_volume":5}}]}])",
            20000, 0.0105)));
    });
    HttpClient http;
    ProviderClient client(http, DataForSeo(ProviderKind::Demand, server), QuickLimits());

    const ProviderReading reading = Lookup(client, {"learn guitar"});

    EXPECT_EQ(reading.failure, ProviderFailure::None) << reading.reason;
    ASSERT_EQ(reading.suggestions.size(), 4u);
    EXPECT_EQ(reading.suggestions[0].term, "learn guitar online");
    EXPECT_EQ(reading.suggestions[0].searches, 2400);
    EXPECT_FALSE(reading.suggestions[1].searches.has_value());
    EXPECT_EQ(reading.suggestions[2].searches, 0);
    EXPECT_EQ(reading.suggestions[3].searches, 3000000000LL);
    // Envelope keeps its default cost of 0.0101 while the task says 0.0105. Expecting 0.0105 shows
    // the cost is taken from the task.
    EXPECT_DOUBLE_EQ(reading.costUsd, 0.0105);
    ASSERT_EQ(server.requestCount(), 1u);
    const Request request = server.requests().front();
    ExpectDataForSeoRequest(request, "/v3/dataforseo_labs/google/keyword_suggestions/live");
    // Compared byte for byte: key order and compact JSON matter. The request asks for location
    // 2840, English, up to 1000 suggestions and SERP info.
    EXPECT_EQ(request.body, R"([{"keyword":"learn guitar","location_code":2840,)"
                            R"("language_code":"en","limit":1000,"include_serp_info":true}])");
}

// The refusal comes as task status 40501 inside an envelope of 20000 with HTTP 200. Only the task
// code tells it apart from success.
TEST(Providers, DataForSeoGoogleAdsIdeasAndARefusedSeed) {
    FakeProviderServer server([](const Request& request) {
        if (request.body.find("forbidden") != std::string::npos)
            return Reply::json(Envelope(
                Task("null", 40501, 0, "Invalid Field: 'keywords'. Keyword 'forbidden' refused."),
                20000, 0));
        return Reply::json(Envelope(Task(
            R"([{"keyword":"guitar lessons","location_code":2840,"language_code":"en","search_partners":false,"competition":"LOW","competition_index":12,"search_volume":5400,"cpc":2.1,"monthly_searches":[{"year":2026,"month":10,"search_volume":5400}]},
                {"keyword":"rare guitar idea","search_volume":null}])",
            20000, 0.075)));
    });
    HttpClient http;
    ProviderClient client(http, DataForSeo(ProviderKind::Demand, server, "dataforseo-ads"),
                          QuickLimits());

    const ProviderReading ideas = Lookup(client, {"learn guitar"});
    EXPECT_EQ(ideas.failure, ProviderFailure::None) << ideas.reason;
    ASSERT_EQ(ideas.suggestions.size(), 2u);
    EXPECT_EQ(ideas.suggestions[0].term, "guitar lessons");
    EXPECT_EQ(ideas.suggestions[0].searches, 5400);
    EXPECT_FALSE(ideas.suggestions[1].searches.has_value());
    // Again the task's 0.075 wins over the envelope's default 0.0101.
    EXPECT_DOUBLE_EQ(ideas.costUsd, 0.075);
    ExpectDataForSeoRequest(server.requests().front(),
                            "/v3/keywords_data/google_ads/keywords_for_keywords/live");
    EXPECT_EQ(server.requests().front().body,
              R"([{"keywords":["learn guitar"],"location_code":2840,"language_code":"en"}])");

    const ProviderReading refused = Lookup(client, {"forbidden"});
    EXPECT_EQ(refused.failure, ProviderFailure::Refused);
    EXPECT_NE(refused.reason.find("40501"), std::string::npos) << refused.reason;
    EXPECT_EQ(refused.unansweredTerms, std::vector<std::string>{"forbidden"});
    EXPECT_TRUE(refused.suggestions.empty());
    // One call for the ideas and one for "forbidden": the refused term is not asked a second time.
    EXPECT_EQ(server.requestCount(), 2u); // a refusal is not retried
}

// The term is sent wrapped in escaped quotes. 2147483648 is one past the largest 32-bit signed
// value, and a count of 0 must stay apart from a missing figure. The cost sums across the three
// calls: 3 × 0.002.
TEST(Providers, DataForSeoSerpCountsTheQuotedPhraseExactly) {
    FakeProviderServer server([](const Request& request) {
        if (request.body.find("nothing here") != std::string::npos)
            return Reply::json(Envelope(
                Task(R"([{"keyword":"\"nothing here\"","se_results_count":0,"items":null}])", 20000,
                     0.002)));
        if (request.body.find("no figure") != std::string::npos)
            return Reply::json(Envelope(Task(R"([{"keyword":"\"no figure\""}])", 20000, 0.002)));
        return Reply::json(Envelope(Task(
            R"([{"keyword":"\"learn guitar\"","type":"organic","se_domain":"google.com","location_code":2840,"language_code":"en","se_results_count":2147483648,"items_count":10,"items":[]}])",
            20000, 0.002)));
    });
    HttpClient http;
    ProviderClient client(http, DataForSeo(ProviderKind::Supply, server), QuickLimits());

    const ProviderReading reading = Lookup(client, {"learn guitar", "nothing here", "no figure"});

    EXPECT_EQ(reading.failure, ProviderFailure::None) << reading.reason;
    ASSERT_EQ(reading.counts.size(), 3u);
    EXPECT_EQ(reading.counts[0].pages, 2147483648LL);
    EXPECT_EQ(reading.counts[1].pages, 0);
    EXPECT_FALSE(reading.counts[2].pages.has_value());
    EXPECT_DOUBLE_EQ(reading.costUsd, 3 * 0.002);
    ASSERT_EQ(server.requestCount(), 3u);
    // Bodies are collected in a set, so the check does not depend on the order in which the three
    // calls reach the server.
    std::set<std::string> bodies;
    for (const Request& request : server.requests()) {
        ExpectDataForSeoRequest(request, "/v3/serp/google/organic/live/regular");
        bodies.insert(request.body);
    }
    // depth 10 asks for one page of results, and the keyword carries the JSON-escaped quotes.
    EXPECT_TRUE(bodies.count(R"([{"keyword":"\"learn guitar\"","location_code":2840,)"
                             R"("language_code":"en","depth":10}])"));
}

// DataForSEO answers HTTP 200 (or the matching HTTP status) with its own codes inside.
TEST(Providers, DataForSeoStatusCodesDecideTheOutcome) {
    // Every success in the cases reads a count of 77, which the None branch below checks.
    const std::string success = Envelope(Task(R"([{"se_results_count":77}])", 20000, 0.002));
    struct Case {
        const char* name;
        std::vector<Reply> replies; // in order; the last repeats
        ProviderFailure failure;
        std::size_t requests;
        const char* reasonHolds;
    };
    // Spliced over "Ok." in the status message, so the server's reason quotes both credentials and
    // ExpectNoCredentialIn proves they are masked.
    const std::string echoingCredentials =
        std::string("You are not authorized: ") + kLogin + " / " + kPassword;
    // Traced outcomes: 40202 at envelope or task level is retried, so 2 requests. 40100, 40200 and
    // 40210 fail at once. Task 50000 and a bare HTTP 500 are tried 4 times. A body without
    // status_code, or one cut in half, is Malformed on the first call.
    const std::vector<Case> cases = {
        {"rate limit then success",
         {Reply::json(Envelope("", 40202, 0)), Reply::json(success)},
         ProviderFailure::None,
         2,
         ""},
        {"task rate limit then success",
         {Reply::json(Envelope(Task("null", 40202, 0))), Reply::json(success)},
         ProviderFailure::None,
         2,
         ""},
        {"not authorised",
         {Reply::json(Envelope("", 40100, 0)
                          .replace(Envelope("", 40100, 0).find("Ok."), 3, echoingCredentials),
                      401)},
         ProviderFailure::BadCredentials,
         1,
         "bad credentials (status 40100)"},
        {"payment required",
         {Reply::json(Envelope("", 40200, 0), 402)},
         ProviderFailure::PaymentRequired,
         1,
         "payment required (status 40200)"},
        {"balance spent",
         {Reply::json(Envelope("", 40210, 0))},
         ProviderFailure::PaymentRequired,
         1,
         "40210"},
        {"server trouble every time",
         {Reply::json(Envelope(Task("null", 50000, 0)))},
         ProviderFailure::ServerError,
         4,
         "(after 4 tries)"},
        {"HTTP 500 without an envelope",
         {Reply::json("<html>oops</html>", 500)},
         ProviderFailure::ServerError,
         4,
         "HTTP 500"},
        {"no envelope",
         {Reply::json(R"({"tasks":[]})")},
         ProviderFailure::Malformed,
         1,
         "malformed answer"},
        {"truncated",
         {Reply::json(success.substr(0, success.size() / 2))},
         ProviderFailure::Malformed,
         1,
         "malformed answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<std::size_t> calls{0};
        FakeProviderServer server([&](const Request&) {
            // The post-increment yields the previous count, and min clamps it to the last reply.
            // With two replies, calls 0, 1 and 2 get replies 0, 1 and 1. Every case holds at least
            // one reply, so size() - 1 never wraps.
            const std::size_t at = std::min(calls++, c.replies.size() - 1);
            return c.replies[at];
        });
        HttpClient http;
        ProviderClient client(http, DataForSeo(ProviderKind::Supply, server), QuickLimits());

        const ProviderReading reading = Lookup(client, {"learn guitar"});

        EXPECT_EQ(reading.failure, c.failure) << reading.reason;
        EXPECT_NE(reading.reason.find(c.reasonHolds), std::string::npos) << reading.reason;
        ExpectNoCredentialIn(reading);
        EXPECT_EQ(server.requestCount(), c.requests);
        // On failure the term must be reported unanswered and no count kept.
        if (c.failure == ProviderFailure::None) {
            ASSERT_EQ(reading.counts.size(), 1u);
            EXPECT_EQ(reading.counts[0].pages, 77);
        } else {
            EXPECT_TRUE(reading.counts.empty());
            EXPECT_EQ(reading.unansweredTerms, std::vector<std::string>{"learn guitar"});
        }
    }
}

// A balance of 12.5 passes and 0.0 gives PaymentRequired. The check is a single GET of user_data
// whose cost is 0.
TEST(Providers, DataForSeoCheckReadsTheBalanceForFree) {
    for (const double balance : {12.5, 0.0}) {
        SCOPED_TRACE(balance);
        FakeProviderServer server([balance](const Request&) {
            return Reply::json(Envelope(Task(R"([{"login":"x","money":{"total":50,"balance":)" +
                                                 std::to_string(balance) + "}}]",
                                             20000, 0),
                                        20000, 0));
        });
        HttpClient http;
        ProviderClient client(http, DataForSeo(ProviderKind::Supply, server), QuickLimits());
        const ProviderReading reading = provider_test::Check(client);
        EXPECT_EQ(reading.failure,
                  balance > 0 ? ProviderFailure::None : ProviderFailure::PaymentRequired);
        EXPECT_EQ(reading.costUsd, 0);
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.requests().front().method, "GET");
        EXPECT_EQ(server.requests().front().target, "/v3/appendix/user_data");
        EXPECT_EQ(server.requests().front().header("Authorization"), kBasic);
    }
}

// A fake of Google's token endpoint and of the Ads API on one server.
struct GoogleFake {
    // Counted atomically. Tests compare them after the lookups to prove how many sign-ins and Ads
    // calls were made.
    std::atomic<int> tokenCalls{0};
    std::atomic<int> ideaCalls{0};
    // The metrics arrive as JSON strings, the way int64 fields are written in Google's JSON. The
    // second idea has no metrics, so its volume stays empty, and the third needs more than 32
    // bits.
    std::function<Reply(int)> ideas = [](int) {
        return Reply::json(R"({"results":[
            {"text":"learn guitar online","keywordIdeaMetrics":{"avgMonthlySearches":"2400","competition":"LOW","competitionIndex":"12","monthlySearchVolumes":[{"month":"OCTOBER","year":"2026","monthlySearches":"2400"}]}},
            {"text":"learn guitar in a week"},
            {"text":"guitar","keywordIdeaMetrics":{"avgMonthlySearches":"3000000000"}}],
            "totalSize":"3","nextPageToken":""})");
    };
    // A valid token reply quoting kAccessToken, so tests can search requests and reasons for it.
    Reply tokenReply = Reply::json(
        std::string(R"({"access_token":")") + kAccessToken +
        R"(","expires_in":3599,"scope":"https://www.googleapis.com/auth/adwords","token_type":"Bearer"})");

    // The versions Google serves; a call to another gets the page Google answers for a path it
    // does not know, as it does for a sunset version.
    std::vector<std::string> servedVersions = {"v23", "v24", "v25", "v26"};
    // Empty lets the provider pick its default, which the target below shows to be v26.
    std::string apiVersion; // the provider's setting; empty for its default

    // "/token" goes to tokenReply. Any other path takes its first segment as the version. An
    // unserved version gets Google's HTML 404 and counts in unservedCalls, and a served one goes
    // to ideas with its call index.
    FakeProviderServer server{[this](const Request& request) {
        if (request.path() == "/token") {
            ++tokenCalls;
            return tokenReply;
        }
        // Traced: "/v26/customers:listAccessibleCustomers" finds '/' at 4, and substr(1, 3) gives
        // "v26".
        const std::string version = request.path().substr(1, request.path().find('/', 1) - 1);
        if (std::find(servedVersions.begin(), servedVersions.end(), version) ==
            servedVersions.end()) {
            ++unservedCalls;
            // An HTML 404 with no JSON at all, so the provider must recognise the version from the
            // path rather than from an error body.
            Reply reply;
            reply.status = 404;
            reply.extraHeaders = "Content-Type: text/html; charset=UTF-8\r\n";
            reply.body = "<!DOCTYPE html><html lang=en><meta charset=utf-8><title>Error 404 (Not "
                         "Found)!!1</title><p><b>404.</b> <ins>That's an error.</ins><p>The "
                         "requested URL <code>" +
                         request.path() +
                         "</code> was not found on this server. <ins>That's all we know.</ins>";
            return reply;
        }
        return ideas(ideaCalls++);
    }};
    std::atomic<int> unservedCalls{0};

    // The customer ids carry dashes. The expected target "1234567890" and header "9990001111" show
    // the provider strips them.
    std::shared_ptr<market::Provider> provider() const {
        ProviderSettings settings = GoogleSettings(server, kRefreshToken, kClientSecret);
        settings.customerId = "123-456-7890";
        settings.loginCustomerId = "999-000-1111";
        settings.apiVersion = apiVersion;
        return MakeProvider("google-ads", ProviderKind::Demand, settings);
    }
};

// Two lookups lead to one token call and two idea calls, so the access token is kept and reused.
TEST(Providers, GoogleAdsBuysAnAccessTokenOnceThenAsksForIdeas) {
    GoogleFake google;
    HttpClient http;
    ProviderClient client(http, google.provider(), QuickLimits());

    const ProviderReading first = Lookup(client, {"learn guitar"});
    const ProviderReading second = Lookup(client, {"banjo"});

    EXPECT_EQ(first.failure, ProviderFailure::None) << first.reason;
    ASSERT_EQ(first.suggestions.size(), 3u);
    EXPECT_EQ(first.suggestions[0].term, "learn guitar online");
    EXPECT_EQ(first.suggestions[0].searches, 2400);
    EXPECT_FALSE(first.suggestions[1].searches.has_value());
    EXPECT_EQ(first.suggestions[2].searches, 3000000000LL);
    EXPECT_EQ(first.costUsd, 0);
    EXPECT_EQ(second.failure, ProviderFailure::None);
    EXPECT_EQ(google.tokenCalls, 1);
    EXPECT_EQ(google.ideaCalls, 2);

    const std::vector<Request> requests = google.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const Request& token = requests[0];
    EXPECT_EQ(token.method, "POST");
    EXPECT_EQ(token.target, "/token");
    EXPECT_EQ(token.header("Content-Type"), "application/x-www-form-urlencoded");
    // The form body is checked in order. The refresh token's "//" becomes %2F%2F.
    EXPECT_EQ(token.body, "grant_type=refresh_token&refresh_token=1%2F%2Frefresh-77ab"
                          "&client_id=client-1.apps.googleusercontent.com"
                          "&client_secret=GOCSPX-secret-19");
    const Request& ideas = requests[1];
    EXPECT_EQ(ideas.method, "POST");
    // With apiVersion empty the path carries v26, and the customer id is sent without its dashes.
    EXPECT_EQ(ideas.target, "/v26/customers/1234567890:generateKeywordIdeas");
    EXPECT_EQ(ideas.header("Authorization"), std::string("Bearer ") + kAccessToken);
    EXPECT_EQ(ideas.header("login-customer-id"), "9990001111");
    // Compared byte for byte: language constant 1000, geo target 2840, Google Search network, up
    // to 1000 ideas.
    EXPECT_EQ(ideas.body, R"({"keywordSeed":{"keywords":["learn guitar"]},)"
                          R"("language":"languageConstants/1000",)"
                          R"("geoTargetConstants":["geoTargetConstants/2840"],)"
                          R"("keywordPlanNetwork":"GOOGLE_SEARCH","pageSize":1000})");
    // Neither token may appear in a target. They travel only in the form body or the Authorization
    // header.
    for (const Request& request : requests) {
        EXPECT_EQ(request.target.find(kRefreshToken), std::string::npos);
        EXPECT_EQ(request.target.find(kAccessToken), std::string::npos);
    }
}

// The first ideas call returns 429 with retryDelay "1s" nested in quotaErrorDetails, and the
// second succeeds. The lookup must last at least 950 ms, which leaves a margin under the full
// second for timer granularity.
TEST(Providers, GoogleAdsWaitsTheRetryDelayItIsGiven) {
    GoogleFake google;
    google.ideas = [](int call) {
        if (call == 0)
            return Reply::json(
                R"({"error":{"code":429,"message":"Resource has been exhausted (e.g. check quota).","status":"RESOURCE_EXHAUSTED","details":[{"@type":"type.googleapis.com/google.ads.googleads.v22.errors.GoogleAdsFailure","errors":[{"errorCode":{"quotaError":"RESOURCE_EXHAUSTED"},"message":"Too many requests.","details":{"quotaErrorDetails":{"rateScope":"DEVELOPER","rateName":"Number of operations for basic access","retryDelay":"1s"}}}]}]}})",
                429);
        return Reply::json(
            R"({"results":[{"text":"x","keywordIdeaMetrics":{"avgMonthlySearches":"10"}}]})");
    };
    HttpClient http;
    ProviderClient client(http, google.provider(), QuickLimits());

    const auto started = std::chrono::steady_clock::now();
    const ProviderReading reading = Lookup(client, {"learn guitar"});

    EXPECT_EQ(reading.failure, ProviderFailure::None) << reading.reason;
    ASSERT_EQ(reading.suggestions.size(), 1u);
    EXPECT_EQ(google.ideaCalls, 2);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(950));
}

// Each case starts a fresh fake and replaces its token reply and its ideas. ideaCalls counts how
// far the provider got: 0 means it stopped at sign-in.
TEST(Providers, GoogleAdsFailuresNameTheCauseWithoutTheTokens) {
    struct Case {
        const char* name;
        Reply token;
        std::function<Reply(int)> ideas;
        ProviderFailure failure;
        int ideaCalls;
    };
    // An empty object that sign-in failures never reach, as their expected ideaCalls of 0 shows.
    const auto noIdeas = [](int) { return Reply::json("{}"); };
    // Traced: invalid_grant with 400 gives BadCredentials and a 503 from the token endpoint gives
    // ServerError, both with no Ads call. A 403 quoting the access token gives BadCredentials and
    // a 400 INVALID_ARGUMENT gives Refused. A "results" that is an object instead of a list gives
    // Malformed, each after exactly one Ads call.
    const std::vector<Case> cases = {
        {"revoked refresh token",
         Reply::json(
             R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})",
             400),
         noIdeas, ProviderFailure::BadCredentials, 0},
        {"token endpoint down", Reply::json("{}", 503), noIdeas, ProviderFailure::ServerError, 0},
        {"no access to the account", GoogleFake().tokenReply,
         [](int) {
             return Reply::json(
                 std::string(
                     R"({"error":{"code":403,"message":"The caller does not have permission )") +
                     kAccessToken + R"(","status":"PERMISSION_DENIED"}})",
                 403);
         },
         ProviderFailure::BadCredentials, 1},
        {"refused seed", GoogleFake().tokenReply,
         [](int) {
             return Reply::json(
                 R"({"error":{"code":400,"message":"Request contains an invalid argument.","status":"INVALID_ARGUMENT"}})",
                 400);
         },
         ProviderFailure::Refused, 1},
        {"ideas not a list", GoogleFake().tokenReply,
         [](int) { return Reply::json(R"({"results":{"text":"x"}})"); }, ProviderFailure::Malformed,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoogleFake google;
        google.tokenReply = c.token;
        google.ideas = c.ideas;
        HttpClient http;
        ProviderClient client(http, google.provider(), QuickLimits());

        const ProviderReading reading = Lookup(client, {"learn guitar"});

        EXPECT_EQ(reading.failure, c.failure) << reading.reason;
        EXPECT_TRUE(reading.suggestions.empty());
        EXPECT_EQ(reading.unansweredTerms, std::vector<std::string>{"learn guitar"});
        EXPECT_EQ(google.ideaCalls, c.ideaCalls);
        ExpectNoCredentialIn(reading);
    }
}

// The first ideas call gets 401. That lookup fails, and the next signs in again: tokenCalls 2
// shows the refused token is not reused.
TEST(Providers, GoogleAdsSignsInAgainAfterItsTokenIsRefused) {
    GoogleFake google;
    google.ideas = [](int call) {
        if (call == 0)
            return Reply::json(
                std::string(
                    R"({"error":{"code":401,"message":"Request had invalid authentication credentials: )") +
                    kAccessToken + R"(","status":"UNAUTHENTICATED"}})",
                401);
        return Reply::json(
            R"({"results":[{"text":"x","keywordIdeaMetrics":{"avgMonthlySearches":"10"}}]})");
    };
    HttpClient http;
    ProviderClient client(http, google.provider(), QuickLimits());

    const ProviderReading refused = Lookup(client, {"learn guitar"});
    const ProviderReading next = Lookup(client, {"learn guitar"});

    EXPECT_EQ(refused.failure, ProviderFailure::BadCredentials);
    ExpectNoCredentialIn(refused);
    EXPECT_EQ(next.failure, ProviderFailure::None) << next.reason;
    EXPECT_EQ(google.tokenCalls, 2);
}

// After the single sign-in, the check is a GET of listAccessibleCustomers on the default version,
// carrying the bearer token.
TEST(Providers, GoogleAdsCheckListsTheReachableAccounts) {
    GoogleFake google;
    google.ideas = [](int) { return Reply::json(R"({"resourceNames":["customers/1234567890"]})"); };
    HttpClient http;
    ProviderClient client(http, google.provider(), QuickLimits());

    const ProviderReading reading = provider_test::Check(client);

    EXPECT_EQ(reading.failure, ProviderFailure::None) << reading.reason;
    const std::vector<Request> requests = google.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/v26/customers:listAccessibleCustomers");
    EXPECT_EQ(requests[1].header("Authorization"), std::string("Bearer ") + kAccessToken);
}

// A version Google no longer serves, in each way Google says so, and a Cloud project without
// production access: the reason tells the user what to change, for a lookup and for --check,
// and nothing is tried again in vain.
TEST(Providers, GoogleAdsSaysWhatToChangeWhenGoogleRefusesTheSetup) {
    // The reason both sunset cases must give word for word: it names the version and the
    // configuration key to change.
    const std::string sunset = "Google Ads API version v22 is no longer served: set [google_ads] "
                               "api_version to a current one";
    struct Case {
        const char* name;
        std::string apiVersion;
        bool pathKnown;
        std::function<Reply(int)> ideas;
        ProviderFailure failure;
        std::string reason;
    };
    // A served path answering 501 UNIMPLEMENTED, whose message names the version.
    const auto unimplemented = [](int) {
        return Reply::json(
            R"({"error":{"code":501,"message":"Version v22 of the Google Ads API is no longer available. Please upgrade.","status":"UNIMPLEMENTED"}})",
            501);
    };
    // A 403 whose details carry CLOUD_PROJECT_NOT_APPROVED_FOR_PRODUCTION. The provider must read
    // that code out of the nested GoogleAdsFailure.
    const auto testAccessOnly = [](int) {
        return Reply::json(
            R"({"error":{"code":403,"message":"The caller does not have permission","status":"PERMISSION_DENIED","details":[{"@type":"type.googleapis.com/google.ads.googleads.v26.errors.GoogleAdsFailure","errors":[{"errorCode":{"authorizationError":"CLOUD_PROJECT_NOT_APPROVED_FOR_PRODUCTION"},"message":"The Google Cloud project is not approved for use with production accounts."}],"requestId":"x1"}]}})",
            403);
    };
    // v22 is missing from servedVersions, so the first case gets the HTML 404. The second adds
    // v22, so the path is found and the 501 decides. The third uses the default v26 and the 403.
    const std::vector<Case> cases = {
        {"a sunset version's path is not found", "v22", false, GoogleFake().ideas,
         ProviderFailure::Refused, sunset},
        {"UNIMPLEMENTED naming the version", "v22", true, unimplemented, ProviderFailure::Refused,
         sunset},
        {"test access only", "", false, testAccessOnly, ProviderFailure::BadCredentials,
         "Google Ads: bad credentials: the Cloud project has Test access only, which reaches no "
         "real account: apply for Explorer access on the project's Google Ads API overview page "
         "in the Cloud console"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoogleFake google;
        google.apiVersion = c.apiVersion;
        google.ideas = c.ideas;
        if (c.pathKnown)
            google.servedVersions.push_back(c.apiVersion); // the path is known, the version not
        HttpClient http;
        ProviderClient client(http, google.provider(), QuickLimits());

        const ProviderReading lookup = Lookup(client, {"learn guitar"});
        const ProviderReading check = provider_test::Check(client);

        // The lookup and the check must give the same reason, and neither may be retryable.
        for (const ProviderReading* reading : {&lookup, &check}) {
            EXPECT_EQ(reading->failure, c.failure) << reading->reason;
            EXPECT_EQ(reading->reason, c.reason);
            EXPECT_FALSE(reading->retryable);
        }
        // The lookup and the check each make one call, whichever counter the fake bumps. A retry
        // would push the sum past 2.
        EXPECT_EQ(google.ideaCalls + google.unservedCalls, 2); // once each, never again
    }
}

// A credential holding a line break or NUL (a file written on two lines, a paste gone wrong)
// would add header lines or cut one short: each provider refuses it before any call, for a
// lookup and for its check, naming the credential and never showing it.
TEST(Providers, CredentialsWithALineBreakOrNulAreRefusedByName) {
    struct Case {
        const char* provider;
        ProviderKind kind;
        const char* credential;
        // A pointer to a ProviderSettings string member, so one loop can spoil any credential
        // field.
        std::string ProviderSettings::*field;
        ProviderFailure failure;
        std::string value = "hidden-value-7e1"; // what comes before the line break
    };
    const std::vector<Case> cases = {
        {"dataforseo", ProviderKind::Demand, "API login", &ProviderSettings::login,
         ProviderFailure::BadCredentials},
        {"dataforseo", ProviderKind::Supply, "API password", &ProviderSettings::password,
         ProviderFailure::BadCredentials},
        {"serpapi", ProviderKind::Supply, "API key", &ProviderSettings::apiKey,
         ProviderFailure::BadCredentials},
        {"google-ads", ProviderKind::Demand, "refresh token", &ProviderSettings::refreshToken,
         ProviderFailure::BadCredentials},
        {"google-ads", ProviderKind::Demand, "OAuth client secret", &ProviderSettings::clientSecret,
         ProviderFailure::BadCredentials},
        {"google-ads", ProviderKind::Demand, "api_version", &ProviderSettings::apiVersion,
         ProviderFailure::Refused, "v26"},
    };
    // The NUL case uses the (pointer, length) constructor. Built from the literal alone, the
    // string would stop at the NUL and be empty.
    const std::vector<std::pair<const char*, std::string>> spoilers = {
        {"CR LF", "\r\nX-Injected: 1"}, {"LF", "\nX-Injected: 1"}, {"NUL", std::string("\0x", 2)}};
    for (const Case& c : cases) {
        for (const auto& [spoilerName, spoiler] : spoilers) {
            SCOPED_TRACE(std::string(c.provider) + " " + c.credential + ", " + spoilerName);
            FakeProviderServer server([](const Request&) { return Reply::json("{}"); });
            ProviderSettings settings;
            settings.baseUrl = server.baseUrl();
            settings.tokenUrl = server.baseUrl() + "/token";
            settings.login = "dfs-login";
            settings.password = "dfs-password";
            settings.apiKey = "serp-key";
            settings.refreshToken = "1//refresh";
            settings.clientId = "client-1.apps.googleusercontent.com";
            settings.clientSecret = "GOCSPX-secret";
            settings.customerId = "1234567890";
            // Writes the spoiled value through the member pointer. Every other field keeps its
            // valid value.
            settings.*c.field = c.value + spoiler;
            HttpClient http;
            ProviderClient client(http, MakeProvider(c.provider, c.kind, settings), QuickLimits());

            // The term is given twice, and the expected unanswered list holds it once, so
            // duplicates collapse.
            const ProviderReading lookup = Lookup(client, {"learn guitar", "learn guitar"});
            const ProviderReading check = provider_test::Check(client);

            for (const ProviderReading* reading : {&lookup, &check}) {
                EXPECT_EQ(reading->failure, c.failure) << reading->reason;
                EXPECT_NE(reading->reason.find(c.credential), std::string::npos) << reading->reason;
                EXPECT_EQ(reading->reason.find("hidden-value"), std::string::npos)
                    << reading->reason;
            }
            EXPECT_EQ(lookup.unansweredTerms, std::vector<std::string>{"learn guitar"});
            // Zero requests: the refusal comes before any connection, even before the Google
            // sign-in.
            EXPECT_EQ(server.requestCount(), 0u);
        }
    }
}

// HTTP Basic parts the login from the password at the first ':': a login holding one would
// send another login and password than the user's.
TEST(Providers, DataForSeoRefusesALoginThatHttpBasicCannotCarry) {
    // With a login holding ':', the check must fail with BadCredentials and make no request at
    // all.
    FakeProviderServer server([](const Request&) { return Reply::json("{}"); });
    ProviderSettings settings;
    settings.baseUrl = server.baseUrl();
    settings.login = "dfs:login";
    settings.password = "dfs-password";
    HttpClient http;
    ProviderClient client(http, MakeProvider("dataforseo", ProviderKind::Supply, settings),
                          QuickLimits());

    const ProviderReading reading = provider_test::Check(client);

    EXPECT_EQ(reading.failure, ProviderFailure::BadCredentials);
    EXPECT_EQ(reading.reason,
              "DataForSEO: bad credentials: the API login holds a ':', which HTTP Basic cannot "
              "carry");
    EXPECT_EQ(server.requestCount(), 0u);
}

// An access token goes into every request's Authorization header as it stands: one holding
// anything outside a bearer token's alphabet is refused, and no Ads request carries it.
TEST(Providers, GoogleAdsRefusesAnAccessTokenOutsideItsAlphabet) {
    const std::vector<std::pair<const char*, std::string>> tokens = {
        {"CR LF", R"(ya29.a0\r\nX-Injected: 1)"},
        {"LF", R"(ya29.a0\nX-Injected: 1)"},
        {"NUL", R"(ya29.a0\u0000tail)"},
        {"a blank", "ya29.a0 tail"},
        {"a letter beyond ASCII", "ya29.a0\xC3\xA9"},
        {"padding inside", "ya29=a0"},
        {"a quote", R"(ya29.\"a0)"},
    };
    for (const auto& [name, token] : tokens) {
        SCOPED_TRACE(name);
        GoogleFake google;
        google.tokenReply = Reply::json(R"({"access_token":")" + token +
                                        R"(","expires_in":3599,"token_type":"Bearer"})");
        HttpClient http;
        ProviderClient client(http, google.provider(), QuickLimits());

        const ProviderReading reading = Lookup(client, {"learn guitar"});

        // Every bad token must give the same Malformed reason, without quoting the token.
        EXPECT_EQ(reading.failure, ProviderFailure::Malformed) << reading.reason;
        EXPECT_EQ(reading.reason, "Google Ads sign-in: malformed answer (the access token holds "
                                  "characters no token may hold)");
        // Zero on both counters: no Ads request of any version went out with the bad token.
        EXPECT_EQ(google.ideaCalls + google.unservedCalls, 0);
        // Only the token request reaches the fake, and no request may carry a header split out of
        // the token.
        for (const Request& request : google.server.requests())
            EXPECT_TRUE(request.header("X-Injected").empty()) << request.head;
    }
}

} // namespace
