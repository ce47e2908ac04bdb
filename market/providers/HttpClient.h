#pragma once

#include "providers/ProviderTypes.h"

#include <functional>
#include <memory>

namespace market {

// Outgoing HTTPS for every provider on one thread, through libcurl's multi interface, so many
// lookups share that thread. An answer over the request's size limit is stopped, not buffered.
// Done runs on the client's thread; it must not block.
class HttpClient {
public:
    HttpClient();
    ~HttpClient(); // cancels what is in flight; every pending done is called with curlCode set

    void send(OutgoingRequest request, std::function<void(IncomingAnswer)> done);
    // Runs Task on the client's thread after Delay (pacing and backoff use it).
    void after(std::chrono::milliseconds delay, std::function<void()> task);
    // True once the destructor began: whatever is sent now is answered as cancelled, and every
    // timer runs at once, so work that waits for a later time should end instead.
    bool stopping() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace market
