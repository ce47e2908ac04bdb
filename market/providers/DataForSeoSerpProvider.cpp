/*
 * Asks DataForSEO's live organic search for each term as a quoted phrase. It reads Google's result
 * count and the first-page result for each term. buildRequest writes one task per term, in order.
 * readAnswer pairs tasks with terms by position, so the answer must hold exactly one task per
 * term. Refused terms are listed, while any other task failure fails the whole reading.
 */
#include "providers/DataForSeoSerpProvider.h"

#include "providers/ProviderAnswer.h"
#include "signals/SerpResults.h"

namespace market {

OutgoingRequest DataForSeoSerpProvider::buildRequest(const std::vector<std::string>& terms,
                                                     const MarketLocale& locale) const {
    std::string body = "[";
    for (const std::string& term : terms) {
        // A comma goes before every task but the first; body is "[" alone until one task has been
        // written. E.g. two terms give [{...},{...}].
        if (body.size() > 1)
            body += ",";
        // The term is sent as a quoted phrase, with depth 10 so that only the first page of
        // results is asked for.
        body += "{\"keyword\":" + JsonString(QuotedPhrase(term)) +
                ",\"location_code\":" + std::to_string(locale.locationCode) +
                ",\"language_code\":" + JsonString(locale.language) + ",\"depth\":10}";
    }
    body += "]";
    OutgoingRequest request = postTasks("/v3/serp/google/organic/live/regular", std::move(body));
    // This request's timeout is raised to 60 seconds over what postTasks leaves it.
    request.timeout = std::chrono::seconds(60);
    return request;
}

ProviderReading DataForSeoSerpProvider::readAnswer(const IncomingAnswer& answer,
                                                   const std::vector<std::string>& terms) const {
    DataForSeoAnswer read = readEnvelope(answer);
    if (read.failure) {
        // The call's cost is copied onto the envelope's failure so that the ledger still counts
        // it.
        read.failure->costUsd = read.costUsd;
        return *read.failure;
    }
    // Pairing tasks by position needs equal counts: 3 tasks for 2 terms fails with the reason "3
    // tasks for 2 terms".
    if (read.tasks.empty() || read.tasks.size() != terms.size())
        return FailedReading(ProviderFailure::Malformed,
                             label() + ": malformed answer (" + std::to_string(read.tasks.size()) +
                                 " tasks for " + std::to_string(terms.size()) + " terms)");
    ProviderReading reading;
    std::optional<ProviderReading> firstFailure;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const DataForSeoTask& task = read.tasks[i];
        if (IsDataForSeoSuccess(task.statusCode)) {
            // Only the first result page of a successful task is read, for both the count and the
            // result details.
            const QJsonObject result = task.result.at(0).toObject();
            reading.counts.push_back({terms[i], ReadCount(result.value("se_results_count")),
                                      ReadDataForSeoSerpResult(result)});
            continue;
        }
        // The failure is built for this term alone, so a Refused outcome names only terms[i].
        ProviderReading failed = taskFailure(task, answer, {terms[i]});
        if (failed.failure == ProviderFailure::Refused)
            reading.refusedTerms.push_back(terms[i]); // no figure for this term, ever
        else if (!firstFailure)
            firstFailure = std::move(failed);
    }
    // A task that failed for a passing reason fails the call, so that nothing is taken for
    // "no data" that a retry would have answered.
    if (firstFailure || reading.counts.empty()) {
        // With no passing failure, the counts can be empty only when every term was refused. The
        // first task's failure then comes back naming all refused terms; e.g. with a and b both
        // refused, the result is a Refused reading listing a and b.
        ProviderReading failed = firstFailure ? std::move(*firstFailure)
                                              : taskFailure(read.tasks.front(), answer, terms);
        if (!firstFailure)
            failed.refusedTerms = reading.refusedTerms;
        failed.costUsd = read.costUsd;
        return failed;
    }
    // A reading with some counts and some refused terms succeeds, carrying both lists and the
    // whole call's cost.
    reading.costUsd = read.costUsd;
    return reading;
}

} // namespace market
