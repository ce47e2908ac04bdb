#pragma once

#include "providers/ProviderTypes.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace market {

// What a provider's documentation says of it, in one place: who it is, what it costs, how fast
// it may be asked and where. The prices are the documented ones as of priceChecked; a cap is
// never passed on an estimate that was too low, so a call is priced at a full page.
struct ProviderDescriptor {
    std::string_view id; // "serpapi": configuration and cache name
    ProviderKind kind;
    std::string_view label; // what users read
    bool paid = false;
    double callUsd = 0;    // each call (a task)
    double termUsd = 0;    // each term asked (a search, a keyword)
    double itemUsd = 0;    // each item an answer may return
    std::size_t items = 0; // the items a full answer returns
    std::size_t maxTermsPerCall = 1;
    Pacing pacing;
    std::string_view baseUrlKey; // market.conf: "[serpapi] base_url"
    std::string_view defaultBaseUrl;
    std::string_view priceChecked; // the day the price above was checked
    // An extra source for the signals, off unless the configuration turns it on; no source
    // list names it.
    bool extra = false;

    // What Calls calls asking Terms terms in all cost by the documented price.
    double costUsd(std::size_t calls, std::size_t terms) const;
    // What asking Terms terms costs, as many to a call as one call takes.
    double termsCostUsd(std::size_t terms) const;
};

// Every provider the service knows, in the order the providers' reference lists them; Demand
// "dataforseo" is Labs keyword suggestions, Supply "dataforseo" the SERP count.
const std::vector<ProviderDescriptor>& ProviderTable();

// Null for an unknown id or a kind the provider does not serve.
const ProviderDescriptor* FindProviderDescriptor(std::string_view id, ProviderKind kind);

} // namespace market
