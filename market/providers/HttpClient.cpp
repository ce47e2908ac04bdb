/*
 * Runs every HTTP request and every delayed task on one background thread that owns a libcurl
 * multi handle. Callers on any thread hand work in through send and after, which queue it under
 * the mutex and wake the poll. The loop in run moves those queues into maps only it touches,
 * starts transfers, fires due timers, drives curl and hands finished answers to their done
 * callbacks. Each transfer owns its easy handle, header list and request, and libcurl's callbacks
 * write the body and Retry-After straight into its answer. Destroying the client sets stopping,
 * joins the thread and then answers whatever is left as cancelled.
 */
#include "providers/HttpClient.h"

#include "providers/RequestSafety.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

namespace market {

namespace {

using Clock = std::chrono::steady_clock;

// A Retry-After this long or longer is read as "not today": the retry budget ends first anyway.
constexpr long long kLongestRetryAfterSeconds = 24 * 60 * 60;
// curl_multi_poll wakes at least this often, so a clock jump cannot stall the timers.
constexpr int kLongestPollMs = 1000;
// The connect phase is capped at ten seconds even when the request's overall timeout is longer;
// configure takes the smaller of the two.
constexpr long kLongestConnectMs = 10'000;

// call_once makes curl_global_init run a single time across all clients, and a second client
// constructed at the same moment waits until it has finished.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header names and the status line may arrive in any case, so prefixes are compared
// case-insensitively; a text shorter than the prefix never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// Also strips the CR LF that libcurl leaves at the end of each header line.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Retry-After is either delay-seconds or an HTTP date.
std::optional<std::chrono::milliseconds> ReadRetryAfter(std::string_view value) {
    value = Trimmed(value);
    if (value.empty())
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        long long seconds = 0;
        for (char c : value) {
            seconds = seconds * 10 + (c - '0');
            // Capping inside the loop keeps a long run of digits from overflowing: "90000" reaches
            // 90000 on its last digit and is cut to 86400, the one-day cap, while "120" gives 120
            // s.
            if (seconds >= kLongestRetryAfterSeconds) {
                seconds = kLongestRetryAfterSeconds;
                break;
            }
        }
        return std::chrono::seconds(seconds);
    }
    // Anything that is not all digits is tried as an HTTP date; curl_getdate needs a
    // NUL-terminated copy and returns -1 for text it cannot parse.
    const std::string date(value);
    const time_t when = curl_getdate(date.c_str(), nullptr);
    if (when < 0)
        return std::nullopt;
    // The date becomes a delay from the wall clock: a date already past gives 0, so the retry may
    // go at once, and one more than a day ahead gives the cap.
    const long long seconds = std::clamp<long long>(static_cast<long long>(when) -
                                                        static_cast<long long>(std::time(nullptr)),
                                                    0, kLongestRetryAfterSeconds);
    return std::chrono::seconds(seconds);
}

// The answer for every request still open or sent during shutdown; its non-zero curlCode, which is
// not the timeout code, makes ReadHttpOutcome report it as unreachable with this text.
IncomingAnswer CancelledAnswer() {
    IncomingAnswer answer;
    answer.curlCode = CURLE_ABORTED_BY_CALLBACK;
    answer.transportError = "cancelled: the service is stopping";
    return answer;
}

} // namespace

struct HttpClient::Impl {
    // One request in flight. Its address is handed to libcurl as write and header data, so it
    // lives on the heap behind a unique_ptr and never moves while the easy handle exists.
    struct Transfer {
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        OutgoingRequest request;
        IncomingAnswer answer;
        std::function<void(IncomingAnswer)> done;

        // finishCompleted and shutDown remove the easy handle from the multi handle before a
        // Transfer is destroyed.
        ~Transfer() {
            if (easy)
                curl_easy_cleanup(easy);
            curl_slist_free_all(headers);
        }
    };

    struct Send {
        OutgoingRequest request;
        std::function<void(IncomingAnswer)> done;
    };

    // The due time is absolute, computed on the caller's thread when after is called.
    struct Timer {
        Clock::time_point when;
        std::function<void()> task;
    };

    CURLM* multi = nullptr;
    std::thread thread;

    // Shared with the callers' threads.
    std::mutex mutex;
    std::deque<Send> newSends;
    std::deque<Timer> newTimers;
    bool stopping = false;
    std::atomic<bool> stopped{false}; // stopping, readable without the lock

    // The client thread's own.
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;
    // Ordered by due time, so begin() is always the next timer; a multimap keeps tasks that fall
    // due at the same instant.
    std::multimap<Clock::time_point, std::function<void()>> timers;

    Impl() {
        InitCurlOnce();
        multi = curl_multi_init();
        // The thread starts last because run uses multi right away.
        thread = std::thread([this] { run(); });
    }

    // Order matters: stopping is set under the lock so run sees it on its next pass, the wakeup
    // ends a poll that could otherwise wait up to a second, and the multi handle is cleaned up
    // only after join, once no thread can use it.
    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        stopped = true;
        curl_multi_wakeup(multi);
        thread.join();
        curl_multi_cleanup(multi);
    }

    // The wakeup makes curl_multi_poll return, so the new work is picked up without waiting for
    // the poll timeout.
    void post(Send send) {
        {
            std::lock_guard lock(mutex);
            newSends.push_back(std::move(send));
        }
        curl_multi_wakeup(multi);
    }

    void post(Timer timer) {
        {
            std::lock_guard lock(mutex);
            newTimers.push_back(std::move(timer));
        }
        curl_multi_wakeup(multi);
    }

    // Each pass takes the queued work in one swap, so the lock is held briefly and no callback
    // runs under it; a done or timer task can therefore call send or after itself without
    // deadlocking on the non-recursive mutex.
    void run() {
        for (;;) {
            std::deque<Send> sends;
            std::deque<Timer> added;
            {
                std::lock_guard lock(mutex);
                // Stopping is checked only here, so a pass already under way finishes; anything
                // queued after the last swap is left for shutDown.
                if (stopping)
                    break;
                sends.swap(newSends);
                added.swap(newTimers);
            }
            for (Timer& timer : added)
                timers.emplace(timer.when, std::move(timer.task));
            for (Send& send : sends)
                start(std::move(send));
            runDueTimers();
            int running = 0;
            // perform drives every transfer as far as it can go without blocking; the running
            // count goes unused because finished transfers are found through the info queue.
            curl_multi_perform(multi, &running);
            finishCompleted();
            // Sleeps until a socket is ready, curl's own timeout passes, the next timer falls due
            // or post calls wakeup, whichever comes first.
            curl_multi_poll(multi, nullptr, 0, pollTimeoutMs(), nullptr);
        }
        shutDown();
    }

    // Curl asking for 250 ms with the next timer due in 40.2 ms gives ceil(40.2) = 41 ms, so the
    // loop does not wake just before the timer and spin; curl's -1 (no transfers) gives 1000 ms,
    // and an overdue timer gives 0.
    int pollTimeoutMs() const {
        long curlMs = -1;
        curl_multi_timeout(multi, &curlMs);
        long wait = curlMs < 0 ? kLongestPollMs : std::min<long>(curlMs, kLongestPollMs);
        if (!timers.empty()) {
            const auto untilTimer =
                std::chrono::ceil<std::chrono::milliseconds>(timers.begin()->first - Clock::now());
            wait = std::clamp<long>(static_cast<long>(untilTimer.count()), 0, wait);
        }
        return static_cast<int>(wait);
    }

    void runDueTimers() {
        // now is read once, so a timer that falls due while earlier tasks run waits for the next
        // pass instead of stretching this one.
        const auto now = Clock::now();
        while (!timers.empty() && timers.begin()->first <= now) {
            auto task = std::move(timers.begin()->second);
            timers.erase(timers.begin());
            task();
        }
    }

    // The limit is checked as the room left, the limit minus what is stored and floored at zero,
    // so nothing can overflow: with a limit of 1000 and 900 bytes stored, a 200-byte chunk exceeds
    // the 100 left and is refused.
    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        std::string& body = transfer->answer.body;
        if (bytes > transfer->request.maxAnswerBytes -
                        std::min(body.size(), transfer->request.maxAnswerBytes)) {
            // Refused, not buffered: returning short stops the transfer.
            transfer->answer.oversized = true;
            return 0;
        }
        body.append(data, bytes);
        return bytes;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        const std::string_view line(data, bytes);
        if (StartsWithNoCase(line, "HTTP/")) {
            // A new response (after a 100 Continue, say): its own headers count.
            transfer->answer.retryAfter.reset();
        } else if (StartsWithNoCase(line, "retry-after:")) {
            // substr(12) skips exactly the twelve characters of "retry-after:"; ReadRetryAfter
            // trims the rest.
            transfer->answer.retryAfter = ReadRetryAfter(line.substr(12));
        }
        return bytes;
    }

    void start(Send send) {
        // libcurl sends headers as given: a CR or LF would add lines to the request, a NUL cut
        // it short. The providers refuse such values with their reasons; this is the last word.
        if (const std::string part = UnsafeRequestPart(send.request); !part.empty()) {
            IncomingAnswer answer;
            answer.curlCode = CURLE_BAD_FUNCTION_ARGUMENT;
            answer.transportError = "not sent: " + part + " holds a line break or a NUL byte";
            send.done(std::move(answer));
            return;
        }
        // From here the transfer owns the request and the callback. If curl_easy_init fails, done
        // is called at once with an out-of-memory code and the transfer is freed without entering
        // the map.
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::move(send.request);
        transfer->done = std::move(send.done);
        CURL* easy = curl_easy_init();
        if (!easy) {
            IncomingAnswer answer;
            answer.curlCode = CURLE_OUT_OF_MEMORY;
            answer.transportError = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
            transfer->done(std::move(answer));
            return;
        }
        transfer->easy = easy;
        // configure stores the transfer's address in the handle, so it runs on the transfer in its
        // final heap place; the map keyed by the easy handle is how finishCompleted finds it
        // again.
        configure(*transfer);
        curl_multi_add_handle(multi, easy);
        transfers.emplace(easy, std::move(transfer));
    }

    static void configure(Transfer& transfer) {
        CURL* easy = transfer.easy;
        const OutgoingRequest& request = transfer.request;
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        // Only HTTP and HTTPS are allowed and redirects are not followed, so the request's own URL
        // alone decides where its headers and credentials go.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // NOSIGNAL keeps libcurl from using signals for timeouts on this worker thread; an empty
        // ACCEPT_ENCODING offers every encoding libcurl supports, and libcurl decodes the body.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        // A zero or negative timeout becomes 1 ms, because 0 would mean no timeout to libcurl; 30
        // s gives 30000 ms overall and 10000 ms to connect.
        const long timeoutMs = static_cast<long>(std::max<long long>(1, request.timeout.count()));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, kLongestConnectMs));
        // MAXFILESIZE lets libcurl refuse an answer whose announced length is already too large,
        // before any body arrives; the min keeps a huge size_t limit within curl_off_t.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(std::min<std::size_t>(
                             request.maxAnswerBytes,
                             static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max()))));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        // Basic auth is set only when a user or a password is given; libcurl builds the
        // Authorization header from them.
        if (!request.basicUser.empty() || !request.basicPassword.empty()) {
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(easy, CURLOPT_USERNAME, request.basicUser.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, request.basicPassword.c_str());
        }
        if (request.method == "POST") {
            // POSTFIELDS points into request.body without copying, so the body must stay in the
            // Transfer until the handle is freed; the explicit size sends a body holding NUL bytes
            // whole.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
            // Send the body at once instead of waiting for a 100 Continue.
            transfer.headers = curl_slist_append(transfer.headers, "Expect:");
        } else if (request.method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            if (!request.body.empty()) {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(request.body.size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
            }
        }
        for (const std::string& header : request.headers)
            transfer.headers = curl_slist_append(transfer.headers, header.c_str());
        if (transfer.headers)
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    }

    void finishCompleted() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            auto found = transfers.find(easy);
            if (found == transfers.end())
                continue;
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            transfers.erase(found);
            curl_multi_remove_handle(multi, easy);
            IncomingAnswer answer = std::move(transfer->answer);
            // The status is read before reset frees the easy handle; it stays 0 when no response
            // arrived.
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.httpStatus);
            // A body refused through MAXFILESIZE ends with this code instead of the flag onBody
            // sets, so both routes end up marked oversized.
            if (code == CURLE_FILESIZE_EXCEEDED)
                answer.oversized = true;
            // Any failed transfer drops its partial body, so a reader never parses a cut-off
            // answer.
            if (code != CURLE_OK) {
                answer.curlCode = code;
                // libcurl's fixed text for the code: it never holds the URL or a credential.
                answer.transportError = curl_easy_strerror(code);
                answer.body.clear();
            }
            if (answer.oversized)
                answer.body.clear();
            // done is moved out and the transfer freed first, so the callback runs with none of
            // this request's libcurl resources still held.
            auto done = std::move(transfer->done);
            transfer.reset();
            done(std::move(answer));
        }
    }

    // Every pending done is called, and every timer runs, so that whoever waits on them learns
    // the outcome; what they send meanwhile is answered as cancelled at once.
    void shutDown() {
        // The map is emptied before any done runs, so nothing a callback triggers can find these
        // transfers again.
        auto open = std::move(transfers);
        transfers.clear();
        for (auto& [easy, transfer] : open) {
            curl_multi_remove_handle(multi, easy);
            auto done = std::move(transfer->done);
            transfer.reset();
            done(CancelledAnswer());
        }
        // Loops because cancelled callbacks and timer tasks may queue more sends or timers; it
        // ends only on a pass that finds nothing. Timers run whatever their due time.
        for (;;) {
            std::deque<Send> sends;
            std::deque<Timer> added;
            {
                std::lock_guard lock(mutex);
                sends.swap(newSends);
                added.swap(newTimers);
            }
            for (Timer& timer : added)
                timers.emplace(timer.when, std::move(timer.task));
            if (sends.empty() && timers.empty())
                break;
            for (Send& send : sends)
                send.done(CancelledAnswer());
            auto due = std::move(timers);
            timers.clear();
            for (auto& [when, task] : due)
                task();
        }
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

// Defined here, where Impl is complete; Impl's destructor does the stopping and cancelling.
HttpClient::~HttpClient() = default;

void HttpClient::send(OutgoingRequest request, std::function<void(IncomingAnswer)> done) {
    impl_->post(Impl::Send{std::move(request), std::move(done)});
}

// A negative delay counts as zero.
void HttpClient::after(std::chrono::milliseconds delay, std::function<void()> task) {
    impl_->post(
        Impl::Timer{Clock::now() + std::max(delay, std::chrono::milliseconds(0)), std::move(task)});
}

// Reads the atomic without taking the mutex, so any thread may ask cheaply.
bool HttpClient::stopping() const {
    return impl_->stopped;
}

} // namespace market
