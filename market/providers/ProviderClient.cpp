/*
 * Runs lookups against one provider and hands each caller one combined reading. lookup() and
 * check() build a Lookup and pass it to State::start on the HttpClient's thread. start cuts the
 * terms into Calls on a waiting queue shared by all of the provider's lookups. pump() sends those
 * calls as the token bucket, the in-flight cap, any pause and the access token allow. onAnswer
 * records counts, splits a refused batch, schedules a retry or fails the call; each of these ends
 * the call through finishCall, and the lookup completes when its last open call does. A rate-limit
 * pause or a failed token request therefore reaches every lookup waiting at the time.
 */
#include "providers/ProviderClient.h"

#include "providers/HttpClient.h"
#include "providers/ProviderAnswer.h"

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>

namespace market {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// After these a provider's further calls for the same lookup would only fail the same way (and
// a paid one might still be charged), so the rest of the lookup is not sent.
bool EndsLookup(ProviderFailure failure) {
    return failure == ProviderFailure::BadCredentials ||
           failure == ProviderFailure::PaymentRequired;
}

// A term asked twice is looked up, and accounted for, once.
std::vector<std::string> UniqueTerms(const std::vector<std::string>& terms) {
    std::vector<std::string> unique;
    std::set<std::string> seen;
    // Keeps each term at its first position, so the counts built in complete() follow the order
    // asked.
    for (const std::string& term : terms) {
        if (seen.insert(term).second)
            unique.push_back(term);
    }
    return unique;
}

// Time left until When, rounded up to whole milliseconds and never negative: 1.2 ms left gives 2
// ms, and a time already passed gives 0.
milliseconds Until(Clock::time_point when, Clock::time_point now) {
    return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(when - now));
}

} // namespace

// Everything here runs on the HttpClient's thread: lookup() and check() hand their work over
// with HttpClient::after, so the state needs no lock.
struct ProviderClient::State : std::enable_shared_from_this<State> {
    // One caller's request; every Call made for it shares it, so it lives as long as a queued call
    // or a pending callback holds it.
    struct Lookup {
        std::vector<std::string> terms;
        MarketLocale locale;
        std::function<void(ProviderReading)> done;
        Clock::time_point deadline;
        bool isCheck = false;
        // Calls of this lookup that are queued, in flight or waiting to retry; the lookup
        // completes when this falls to zero.
        std::size_t openCalls = 0;
        // Set by a failure that ends the lookup; pump then passes its remaining queued calls to
        // giveUp without sending them.
        bool givenUp = false;
        ProviderReading result;
        // A term is accounted for once it is a key here; nullopt means answered without a figure.
        std::map<std::string, std::optional<long long>> answered;
        std::map<std::string, SerpReading> serps; // the first pages the answers held
    };

    // A batch of terms sent as one request, with the number of tries it has had after the first.
    struct Call {
        std::shared_ptr<Lookup> lookup;
        std::vector<std::string> terms;
        int retries = 0;
    };

    State(HttpClient& http, std::shared_ptr<Provider> provider, ProviderClientLimits limits)
        : http(http), provider(std::move(provider)), limits(limits),
          pacing(this->provider->pacing()) {
        // The clamps keep pacing workable whatever the provider states: a rate of at least 0.001 a
        // second keeps the wait computed in pump finite, a burst of at least 1 lets the bucket
        // reach one whole call, and at least one call may be in flight. The bucket starts full.
        pacing.callsPerSecond = std::max(pacing.callsPerSecond, 1e-3);
        pacing.burst = std::max(pacing.burst, 1);
        pacing.maxInFlight = std::max(pacing.maxInFlight, 1);
        tokens = pacing.burst;
        refilledAt = Clock::now();
    }

    HttpClient& http;
    std::shared_ptr<Provider> provider;
    ProviderClientLimits limits;
    Pacing pacing;

    std::deque<Call> waiting;
    // Fractional calls available now, topped up by refill at callsPerSecond and capped at burst.
    double tokens = 0;
    Clock::time_point refilledAt;
    // Zero-initialised, so it lies in the past until a rate limit or a token retry sets it.
    Clock::time_point pausedUntil{};
    int inFlight = 0;
    // The earliest pump already scheduled, so later wake-ups are not stacked on top of it.
    std::optional<Clock::time_point> pumpAt;
    // Keeps at most one token request out at a time, however many calls wait.
    bool tokenInFlight = false;
    // Counts failed token requests in a row, across all lookups.
    int tokenRetries = 0;
    std::mt19937 random{std::random_device{}()};

    void start(std::shared_ptr<Lookup> lookup) {
        lookup->deadline = Clock::now() + limits.longestLookup;
        if (std::optional<ProviderReading> refused = provider->refusedSettings()) {
            // Nothing goes out: the request could not be sent as it should.
            lookup->result = std::move(*refused);
            // Every unique term is listed as unanswered, so the caller still has each term
            // accounted for.
            lookup->result.unansweredTerms = UniqueTerms(lookup->terms);
            complete(*lookup);
            return;
        }
        // A Demand lookup goes out as one call with its terms as given, and a check as one call
        // with no terms; only Supply terms are deduplicated and batched.
        if (lookup->isCheck || provider->kind() == ProviderKind::Demand) {
            if (lookup->isCheck || !lookup->terms.empty())
                enqueue(lookup, lookup->terms);
        } else {
            const std::vector<std::string> unique = UniqueTerms(lookup->terms);
            lookup->terms = unique;
            // A provider reporting 0 terms a call is treated as 1; 5 unique terms at 2 a call make
            // calls of 2, 2 and 1.
            const std::size_t batch = std::max<std::size_t>(1, provider->maxTermsPerCall());
            for (std::size_t at = 0; at < unique.size(); at += batch) {
                const auto first = unique.begin() + static_cast<std::ptrdiff_t>(at);
                const auto last = unique.begin() +
                                  static_cast<std::ptrdiff_t>(std::min(unique.size(), at + batch));
                enqueue(lookup, std::vector<std::string>(first, last));
            }
        }
        // A lookup with no terms that is not a check made no calls, so it completes at once.
        if (lookup->openCalls == 0)
            complete(*lookup);
        pump();
    }

    void enqueue(const std::shared_ptr<Lookup>& lookup, std::vector<std::string> terms) {
        ++lookup->openCalls;
        waiting.push_back(Call{lookup, std::move(terms), 0});
    }

    void refill(Clock::time_point now) {
        const double seconds = std::chrono::duration<double>(now - refilledAt).count();
        // Example: 3 tokens, 20 a second, 0.1 s since the last refill gives 3 + 2 = 5, capped at
        // burst.
        tokens = std::min<double>(pacing.burst, tokens + seconds * pacing.callsPerSecond);
        refilledAt = now;
    }

    void pump() {
        const Clock::time_point now = Clock::now();
        refill(now);
        // Once the HttpClient is stopping, every waiting call fails as Unreachable instead of
        // being sent.
        if (http.stopping()) {
            endAllWaiting(FailedReading(ProviderFailure::Unreachable,
                                        provider->label() + ": the service is stopping"));
            return;
        }
        while (!waiting.empty()) {
            Lookup& lookup = *waiting.front().lookup;
            // Checked before any pacing, so a call whose lookup has been given up or has run out
            // of time leaves the queue without waiting for a token.
            if (lookup.givenUp || now >= lookup.deadline) {
                Call call = std::move(waiting.front());
                waiting.pop_front();
                giveUp(std::move(call), now);
                continue;
            }
            if (inFlight >= pacing.maxInFlight)
                return; // the next answer pumps again
            if (now < pausedUntil) {
                schedulePump(pausedUntil, now);
                return;
            }
            if (tokens < 1) {
                // Sleeps until the bucket holds exactly one call: 0.4 tokens at 0.2 a second wait
                // (1 - 0.4) / 0.2 = 3 s.
                const double seconds = (1 - tokens) / pacing.callsPerSecond;
                schedulePump(now + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds)),
                             now);
                return;
            }
            // While the provider needs an access token, nothing is sent. The token request
            // bypasses the bucket and the in-flight count, and its answer pumps again.
            if (provider->needsAccessToken()) {
                if (!tokenInFlight)
                    fetchAccessToken();
                return;
            }
            tokens -= 1;
            Call call = std::move(waiting.front());
            waiting.pop_front();
            send(std::move(call), now);
        }
    }

    void schedulePump(Clock::time_point when, Clock::time_point now) {
        // A wake-up at a later or equal time is dropped, because the earlier pump will come first
        // and can schedule again. The callback clears pumpAt only once its time has come.
        if (pumpAt && *pumpAt <= when)
            return;
        pumpAt = when;
        http.after(Until(when, now), [self = shared_from_this()] {
            if (self->pumpAt && *self->pumpAt <= Clock::now())
                self->pumpAt.reset();
            self->pump();
        });
    }

    void send(Call call, Clock::time_point now) {
        ++inFlight;
        // Counted at each send, so every retry and every split half adds one.
        ++call.lookup->result.requestsSent;
        const Lookup& lookup = *call.lookup;
        OutgoingRequest request = lookup.isCheck
                                      ? provider->checkRequest(lookup.locale)
                                      : provider->buildRequest(call.terms, lookup.locale);
        // The request may wait no longer than the lookup has left, and at least 1 ms: a 30 s
        // timeout with 12 s left becomes 12 s.
        request.timeout =
            std::max(milliseconds(1), std::min(request.timeout, Until(lookup.deadline, now)));
        http.send(std::move(request),
                  [self = shared_from_this(), call = std::move(call)](
                      IncomingAnswer answer) mutable { self->onAnswer(std::move(call), answer); });
    }

    void onAnswer(Call call, const IncomingAnswer& answer) {
        --inFlight;
        Lookup& lookup = *call.lookup;
        ProviderReading reading = lookup.isCheck ? provider->readCheckAnswer(answer)
                                                 : provider->readAnswer(answer, call.terms);
        // Cost is added before any branch, so failed, split and retried calls are paid for as
        // well.
        lookup.result.costUsd += reading.costUsd;
        if (reading.failure == ProviderFailure::None) {
            take(lookup, call, reading);
            finishCall(lookup);
        } else if (!reading.refusedTerms.empty() && call.terms.size() > 1) {
            split(std::move(call));
        } else if (!reading.refusedTerms.empty() && !lookup.isCheck &&
                   provider->kind() == ProviderKind::Supply) {
            // A term the provider will not count is an answer: it has no figure.
            for (const std::string& term : call.terms) {
                lookup.answered[term] = std::nullopt;
                lookup.result.refusedTerms.push_back(term);
            }
            finishCall(lookup);
        } else if (!retryLater(call, reading)) {
            fail(std::move(call), reading);
        }
        pump();
    }

    // Counts overwrite by term, while the try_emplace below only fills call terms that have no
    // entry yet.
    void take(Lookup& lookup, const Call& call, ProviderReading& reading) {
        for (TermCount& count : reading.counts) {
            lookup.answered[count.term] = count.pages;
            if (count.serp)
                lookup.serps[count.term] = std::move(*count.serp);
        }
        // A call's term the provider left out is answered without a figure, never dropped.
        if (!lookup.isCheck && provider->kind() == ProviderKind::Supply) {
            for (const std::string& term : call.terms)
                lookup.answered.try_emplace(term, std::nullopt);
        }
        for (std::string& term : reading.refusedTerms)
            lookup.result.refusedTerms.push_back(std::move(term));
        for (ProviderSuggestion& suggestion : reading.suggestions)
            lookup.result.suggestions.push_back(std::move(suggestion));
    }

    // The two halves go first in line, so a refused batch does not wait behind the others.
    void split(Call call) {
        Lookup& lookup = *call.lookup;
        // A batch of 5 gives halves of 2 and 3. The original call's open slot passes to one half
        // and openCalls grows by one for the other; both halves start again at 0 retries.
        const auto middle = call.terms.begin() + static_cast<std::ptrdiff_t>(call.terms.size() / 2);
        Call second{call.lookup, std::vector<std::string>(middle, call.terms.end()), 0};
        Call first{call.lookup, std::vector<std::string>(call.terms.begin(), middle), 0};
        ++lookup.openCalls;
        waiting.push_front(std::move(second));
        waiting.push_front(std::move(first));
    }

    milliseconds backoff(int retries) {
        // The first backoff is doubled for each retry and capped at longestBackoff, then scaled by
        // a random 0.5 to 1: with 1,000 ms first, retry 2 gives 4,000 ms and a wait of 2,000 to
        // 4,000 ms. The shift stops at 30 so it cannot overflow.
        const double longest = static_cast<double>(limits.longestBackoff.count());
        const double grown =
            std::min(longest, static_cast<double>(limits.firstBackoff.count()) *
                                  static_cast<double>(1LL << std::min(retries, 30)));
        // Jitter spreads the retries of many calls that failed together.
        std::uniform_real_distribution<double> jitter(0.5, 1.0);
        return milliseconds(static_cast<long long>(grown * jitter(random)));
    }

    bool retryLater(Call& call, const ProviderReading& reading) {
        // False means the caller fails the call now: it is not retryable, it is out of tries, or
        // the wait would end past the deadline.
        if (!reading.retryable || call.retries >= limits.maxRetries)
            return false;
        const Clock::time_point now = Clock::now();
        milliseconds delay = backoff(call.retries);
        // A delay the provider asks for is a floor under the backoff.
        if (reading.retryAfter)
            delay = std::max(delay, *reading.retryAfter);
        if (now + delay >= call.lookup->deadline)
            return false;
        // Other retryable failures delay only this call, not the provider.
        if (reading.failure == ProviderFailure::RateLimited)
            pausedUntil = std::max(pausedUntil, now + delay); // the whole provider slows down
        ++call.retries;
        // While it waits, the call keeps its place in openCalls, so its lookup stays open; it then
        // goes to the front of the queue.
        http.after(delay, [self = shared_from_this(), call = std::move(call)]() mutable {
            self->waiting.push_front(std::move(call));
            self->pump();
        });
        return true;
    }

    void fail(Call call, ProviderReading reading) {
        Lookup& lookup = *call.lookup;
        // With 2 retries the reason ends " (after 3 tries)".
        if (call.retries > 0)
            reading.reason += " (after " + std::to_string(call.retries + 1) + " tries)";
        record(lookup, reading);
        for (std::string& term : call.terms)
            lookup.result.unansweredTerms.push_back(std::move(term));
        if (EndsLookup(reading.failure))
            lookup.givenUp = true;
        finishCall(lookup);
    }

    void giveUp(Call call, Clock::time_point now) {
        Lookup& lookup = *call.lookup;
        // A given-up lookup already has its failure recorded, so only a passed deadline adds a
        // TimedOut reason, and record keeps that only if no earlier failure exists.
        if (!lookup.givenUp && now >= lookup.deadline) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(limits.longestLookup);
            ProviderReading late;
            late.failure = ProviderFailure::TimedOut;
            late.reason = provider->label() + ": timed out: no answer within " +
                          std::to_string(seconds.count()) + " s";
            record(lookup, late);
        }
        for (std::string& term : call.terms)
            lookup.result.unansweredTerms.push_back(std::move(term));
        finishCall(lookup);
    }

    static void record(Lookup& lookup, const ProviderReading& reading) {
        if (lookup.result.failure != ProviderFailure::None)
            return; // the first failure says most
        lookup.result.failure = reading.failure;
        lookup.result.reason = reading.reason;
        lookup.result.retryable = reading.retryable;
        lookup.result.retryAfter = reading.retryAfter;
    }

    void finishCall(Lookup& lookup) {
        if (--lookup.openCalls == 0)
            complete(lookup);
    }

    void complete(Lookup& lookup) {
        ProviderReading result = std::move(lookup.result);
        if (!lookup.isCheck && provider->kind() == ProviderKind::Supply) {
            // Counts follow lookup.terms, the deduplicated order asked. A term with no entry in
            // answered is left out here, as its failed call already listed it in unansweredTerms.
            for (const std::string& term : lookup.terms) {
                const auto found = lookup.answered.find(term);
                if (found == lookup.answered.end())
                    continue;
                const auto serp = lookup.serps.find(term);
                result.counts.push_back(
                    {term, found->second,
                     serp == lookup.serps.end() ? std::nullopt : std::optional(serp->second)});
            }
        }
        // Done is moved out and cleared before it is called, so a later complete finds nothing to
        // call.
        auto done = std::move(lookup.done);
        lookup.done = nullptr;
        if (done)
            done(std::move(result));
    }

    void fetchAccessToken() {
        tokenInFlight = true;
        http.send(provider->tokenRequest(), [self = shared_from_this()](IncomingAnswer answer) {
            self->onAccessToken(answer);
        });
    }

    void onAccessToken(const IncomingAnswer& answer) {
        tokenInFlight = false;
        ProviderReading reading = provider->readTokenAnswer(answer);
        // A success that still leaves the provider needing a token is handled as a failure instead
        // of being followed at once by another fetch.
        if (reading.failure == ProviderFailure::None && provider->needsAccessToken()) {
            reading.failure = ProviderFailure::Malformed;
            reading.reason = provider->label() + ": malformed answer (no access token)";
        }
        if (reading.failure == ProviderFailure::None) {
            tokenRetries = 0;
        } else if (reading.retryable && tokenRetries < limits.maxRetries) {
            const Clock::time_point now = Clock::now();
            milliseconds delay = backoff(tokenRetries++);
            if (reading.retryAfter)
                delay = std::max(delay, *reading.retryAfter);
            // A retryable token failure pauses the whole provider; the first pump after the pause
            // fetches again.
            pausedUntil = std::max(pausedUntil, now + delay);
        } else {
            // Without an access token no call can go out: every waiting lookup learns why.
            tokenRetries = 0;
            endAllWaiting(reading);
        }
        pump();
    }

    void endAllWaiting(const ProviderReading& reading) {
        std::deque<Call> stranded;
        // The queue is emptied before any call fails, so the loop runs over a fixed set of calls.
        stranded.swap(waiting);
        for (Call& call : stranded)
            fail(std::move(call), reading);
    }
};

// State is held by shared_ptr, so answers and timers still pending on the HttpClient keep it alive
// after the client is destroyed.
ProviderClient::ProviderClient(HttpClient& http, std::shared_ptr<Provider> provider,
                               ProviderClientLimits limits)
    : state_(std::make_shared<State>(http, std::move(provider), limits)) {}

ProviderClient::~ProviderClient() = default;

void ProviderClient::lookup(std::vector<std::string> terms, const MarketLocale& locale,
                            std::function<void(ProviderReading)> done) {
    auto lookup = std::make_shared<State::Lookup>();
    lookup->terms = std::move(terms);
    lookup->locale = locale;
    lookup->done = std::move(done);
    state_->http.after(milliseconds(0), [state = state_, lookup] { state->start(lookup); });
}

void ProviderClient::check(const MarketLocale& locale, std::function<void(ProviderReading)> done) {
    auto lookup = std::make_shared<State::Lookup>();
    lookup->locale = locale;
    lookup->done = std::move(done);
    // A check carries no terms; start still queues one call for it.
    lookup->isCheck = true;
    state_->http.after(milliseconds(0), [state = state_, lookup] { state->start(lookup); });
}

const Provider& ProviderClient::provider() const {
    return *state_->provider;
}

} // namespace market
