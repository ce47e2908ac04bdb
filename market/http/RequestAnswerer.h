#pragma once

#include "http/MarketHttp.h"

#include <functional>
#include <string>
#include <string_view>

namespace market {

class Market;

// Whatever answers the server's requests. An answer may take a while (a provider lookup): the
// server parks the connection until Ready is called, so its threads never wait on one.
class RequestAnswerer {
public:
    using Ready = std::function<void(Answer)>;

    virtual ~RequestAnswerer() = default;
    // Calls Ready exactly once, from any thread, possibly before this returns. Body is what an
    // administrative PUT or POST sent; empty for every other request.
    virtual void answer(std::string_view method, std::string_view target, std::string body,
                        Ready ready) = 0;
    // The server is stopping: every Ready still owed is called now, and later requests are
    // answered at once.
    virtual void abandonPending() {}
};

// Answers at once from a market held in memory: the built-in synthetic market and the user's
// files, as the service has always answered.
class MarketAnswerer : public RequestAnswerer {
public:
    explicit MarketAnswerer(const Market& market) : market_(market) {}
    void answer(std::string_view method, std::string_view target, std::string body,
                Ready ready) override;

private:
    const Market& market_;
};

} // namespace market
