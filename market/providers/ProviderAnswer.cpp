/*
 * Helpers for reading provider answers and building requests. ReadHttpOutcome is the first step in
 * reading an answer: it settles oversized bodies, transport failures and non-2xx statuses as a
 * failed reading, and returns nullopt only when the body is worth parsing, which ReadJsonObject
 * and ReadCount then do. SafeReasonText turns provider text into a failure reason with the given
 * secrets masked and the length cut. The encoders build quoted phrases, query values, JSON strings
 * and URLs.
 */
#include "providers/ProviderAnswer.h"

#include "providers/SecretSpellings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <climits>

namespace market {

namespace {

constexpr int kCurlOperationTimedOut = 28; // CURLE_OPERATION_TIMEDOUT

// Label "SerpApi" and status 429 give "SerpApi: " followed by FailureText(RateLimited) and " (HTTP
// 429)".
std::string WithStatus(std::string_view label, ProviderFailure failure, long status) {
    return std::string(label) + ": " + FailureText(failure) + " (HTTP " + std::to_string(status) +
           ")";
}

} // namespace

ProviderReading FailedReading(ProviderFailure failure, std::string reason, bool retryable,
                              std::optional<std::chrono::milliseconds> retryAfter) {
    ProviderReading reading;
    reading.failure = failure;
    reading.reason = std::move(reason);
    reading.retryable = retryable;
    reading.retryAfter = retryAfter;
    return reading;
}

std::optional<ProviderReading> ReadHttpOutcome(const IncomingAnswer& answer,
                                               std::string_view label) {
    // Oversized and curl failures are tested before the status, because httpStatus may still hold
    // a code from a response that was cut off or refused.
    const std::string name(label);
    if (answer.oversized)
        return FailedReading(ProviderFailure::Oversized,
                             name + ": oversized answer, refused unread");
    if (answer.curlCode == kCurlOperationTimedOut)
        return FailedReading(ProviderFailure::TimedOut, name + ": timed out, no complete answer");
    if (answer.curlCode != 0)
        return FailedReading(ProviderFailure::Unreachable,
                             name + ": unreachable (" + answer.transportError + ")");
    const long status = answer.httpStatus;
    if (status >= 200 && status < 300)
        return std::nullopt;
    if (status == 401 || status == 403)
        return FailedReading(ProviderFailure::BadCredentials,
                             WithStatus(label, ProviderFailure::BadCredentials, status));
    if (status == 402)
        return FailedReading(ProviderFailure::PaymentRequired,
                             WithStatus(label, ProviderFailure::PaymentRequired, status));
    // Only 429, 408 and 5xx are passed as retryable, and only they carry the server's Retry-After.
    if (status == 429)
        return FailedReading(ProviderFailure::RateLimited,
                             WithStatus(label, ProviderFailure::RateLimited, status), true,
                             answer.retryAfter);
    if (status == 408)
        return FailedReading(ProviderFailure::TimedOut,
                             WithStatus(label, ProviderFailure::TimedOut, status), true,
                             answer.retryAfter);
    // Every status from 500 up counts as a server error; 1xx, 3xx (redirects are not followed) and
    // the remaining 4xx all end as Refused.
    if (status >= 500)
        return FailedReading(ProviderFailure::ServerError,
                             WithStatus(label, ProviderFailure::ServerError, status), true,
                             answer.retryAfter);
    return FailedReading(ProviderFailure::Refused,
                         WithStatus(label, ProviderFailure::Refused, status));
}

std::optional<QJsonObject> ReadJsonObject(const std::string& body) {
    QJsonParseError error;
    // fromRawData wraps the string's bytes without copying them for the parse. A body that is
    // valid JSON but an array or a scalar gives nullopt.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<long long> ReadCount(const QJsonValue& value) {
    // A number counts only if it is a whole, non-negative value that fits qint64: toInteger falls
    // back to -1 for a fraction or an out-of-range double, and a real -1 is refused the same way.
    if (value.isDouble()) {
        constexpr qint64 kNotWhole = -1;
        const qint64 count = value.toInteger(kNotWhole);
        if (count < 0)
            return std::nullopt;
        return count;
    }
    if (!value.isString())
        return std::nullopt;
    // The string form, in which Google sends 64-bit counts: 1 to 19 ASCII digits, no sign or
    // blank, leading zeros allowed. The overflow test runs before each step, so
    // "9223372036854775807" is accepted and "9223372036854775808" refused.
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    long long count = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (count > (LLONG_MAX - digit) / 10)
            return std::nullopt;
        count = count * 10 + digit;
    }
    return count;
}

std::string SafeReasonText(std::string_view text, const std::vector<std::string>& secrets,
                           std::size_t maxChars) {
    // Each secret is hidden first, in every spelling, while the text still holds the bytes the
    // provider sent: a letter beyond ASCII or a control byte in a secret, blanked, would no
    // longer match. Then the text is made printable, and hidden once more, since a blanked byte
    // may complete a secret that holds a blank. The cut comes last: a cut made earlier could
    // leave part of a secret that no longer matches whole. Only what the cut keeps is read, and
    // as much after it as a secret's longest spelling, so a long message costs no more.
    std::size_t longest = 0;
    for (const std::string& secret : secrets)
        longest = std::max(longest, LongestSpelling(secret));
    // With maxChars 200 and a 40-byte longest spelling, the first pass reads 243 bytes.
    const std::size_t window = maxChars + longest + 3;
    std::string safe = MaskSecrets(text, secrets, window);
    // UTF-8 lead and continuation bytes are blanked too, so a letter beyond ASCII becomes one
    // space per byte.
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f)
            c = ' ';
    }
    safe = MaskSecrets(safe, secrets);
    if (safe.size() > maxChars)
        safe.resize(maxChars);
    return safe;
}

// Quotes inside the term are dropped rather than escaped, so the result holds exactly two: say
// "hi" gives "say hi".
std::string QuotedPhrase(std::string_view term) {
    std::string phrase = "\"";
    for (const char c : term) {
        if (c != '"')
            phrase.push_back(c);
    }
    phrase.push_back('"');
    return phrase;
}

// Every byte outside the RFC 3986 unreserved set is encoded on its own, so "a b&é" gives
// "a+b%26%C3%A9" with spaceAsPlus and "a%20b%26%C3%A9" without.
std::string EncodeQueryValue(std::string_view text, bool spaceAsPlus) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            encoded.push_back(c);
        } else if (byte == ' ' && spaceAsPlus) {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0f]);
        }
    }
    return encoded;
}

// Qt does the escaping: a one-element array is written compactly, so the output is exactly [, the
// quoted string and ], and dropping the first and last byte leaves a"b as "a\"b". fromUtf8
// replaces invalid UTF-8.
std::string JsonString(std::string_view text) {
    const QJsonArray array{QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))};
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return json.mid(1, json.size() - 2).toStdString(); // without the array's brackets
}

// Comma-joined JSON strings without brackets, ready to splice into an array; an empty list gives
// an empty string.
std::string JsonStringList(const std::vector<std::string>& texts) {
    std::string list;
    for (const std::string& text : texts) {
        if (!list.empty())
            list += ',';
        list += JsonString(text);
    }
    return list;
}

std::string JoinUrl(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    return std::string(base) + std::string(path);
}

} // namespace market
