/*
 * Turns a signals request into a SignalsRequest or a ready refusal: GET and HEAD carry one term in
 * the query, POST carries a list in a JSON body, and both take mkt and lang from the query.
 * Refusals are JSON answers {"ok": false, "error": ...}; on success the answer half of the reading
 * is left empty.
 */
#include "service/SignalsRequest.h"

#include "MarketText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace market {

namespace {

Answer Refused(int status, const std::string& reason) {
    const QJsonObject body{{"ok", false}, {"error", QString::fromStdString(reason)}};
    return JsonAnswer(status,
                      QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString() + "\n");
}

SignalsRequestReading Refusal(int status, const std::string& reason) {
    return {std::nullopt, Refused(status, reason)};
}

// The terms of a POST body, or the reason it has none.
std::optional<std::vector<std::string>> ReadTerms(std::string_view body, int& status,
                                                  std::string& reason) {
    // 400 for every refusal except a list that is too long, which gives 413.
    status = 400;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(body.data(), static_cast<qsizetype>(body.size())), &parseError);
    // Looked up before the shape check: a body that is not an object gives an empty object with no
    // "terms", so both failures land on the same refusal.
    const QJsonValue list = document.object().value("terms");
    if (!document.isObject() || !list.isArray()) {
        reason = "the body is not {\"terms\": [...]}";
        return std::nullopt;
    }
    const QJsonArray array = list.toArray();
    // A list longer than kMaxSignalsTerms is refused whole before any term is read; exactly the
    // limit passes.
    if (array.size() > static_cast<qsizetype>(kMaxSignalsTerms)) {
        status = 413;
        reason = "more than " + std::to_string(kMaxSignalsTerms) + " terms";
        return std::nullopt;
    }
    std::vector<std::string> terms;
    terms.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& value : array) {
        // Counted from 1, so a number or blank as the second element gives "term 2 ..."; a
        // whitespace-only term is refused, while accepted terms are kept untrimmed.
        if (!value.isString() || value.toString().trimmed().isEmpty()) {
            reason = "term " + std::to_string(terms.size() + 1) + " is not a non-empty text";
            return std::nullopt;
        }
        terms.push_back(value.toString().toStdString());
    }
    return terms;
}

} // namespace

// Compares the key with each &-separated pair up to its '='; the first match wins, a key with no
// '=' gives an empty string, and only the value is percent-decoded. For "/s?term=a%20b&mkt=x",
// term gives "a b"; a target with no '?' gives nullopt.
std::optional<std::string> QueryParameter(std::string_view target, std::string_view key) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos)
        return std::nullopt;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        // find gives npos on the last pair, so min clamps end to what remains.
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == key)
            return equals == std::string_view::npos ? std::string()
                                                    : PercentDecode(pair.substr(equals + 1));
        // Steps past the pair and its '&'; on the last pair min keeps the step within the string,
        // which then empties it and ends the loop.
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return std::nullopt;
}

SignalsRequestReading ReadSignalsRequest(std::string_view method, std::string_view target,
                                         std::string_view body) {
    SignalsRequest request;
    // A missing mkt or lang becomes an empty string, never a refusal.
    request.mkt = QueryParameter(target, "mkt").value_or("");
    request.lang = QueryParameter(target, "lang").value_or("");
    if (method == "GET" || method == "HEAD") {
        std::optional<std::string> term = QueryParameter(target, "term");
        // A term that is present but blank is refused like a missing one; an accepted term is kept
        // as sent, untrimmed.
        if (!term || QString::fromStdString(*term).trimmed().isEmpty())
            return Refusal(400, "the query names no term (term=...)");
        request.terms.push_back(std::move(*term));
        return {std::move(request), {}};
    }
    if (method != "POST")
        return Refusal(405, "signals are read with GET (one term) or POST (many)");
    int status = 400;
    std::string reason;
    std::optional<std::vector<std::string>> terms = ReadTerms(body, status, reason);
    if (!terms)
        return Refusal(status, reason);
    request.terms = std::move(*terms);
    // many marks a POST even when its list holds one term or none.
    request.many = true;
    return {std::move(request), {}};
}

} // namespace market
