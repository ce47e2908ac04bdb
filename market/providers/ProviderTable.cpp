#include "providers/ProviderTable.h"

namespace market {

namespace {

constexpr std::string_view kDataForSeo = "https://api.dataforseo.com";
constexpr std::string_view kChecked = "2026-12-13";

} // namespace

double ProviderDescriptor::costUsd(std::size_t calls, std::size_t terms) const {
    return static_cast<double>(calls) * (callUsd + itemUsd * static_cast<double>(items)) +
           static_cast<double>(terms) * termUsd;
}

double ProviderDescriptor::termsCostUsd(std::size_t terms) const {
    const std::size_t perCall = maxTermsPerCall == 0 ? 1 : maxTermsPerCall;
    return costUsd((terms + perCall - 1) / perCall, terms);
}

const std::vector<ProviderDescriptor>& ProviderTable() {
    static const std::vector<ProviderDescriptor> table = {
        // About $0.01 a task and $0.0001 an item, up to 1,000 suggestions a task. Labs allows
        // about 2,000 calls a minute and 30 at once across its endpoints; other programs on the
        // same account share that, so this stays well inside it.
        {"dataforseo", ProviderKind::Demand, "DataForSEO", true, 0.01, 0, 0.0001, 1000, 1,
         Pacing{20, 10, 10}, "[dataforseo] base_url", kDataForSeo, kChecked},
        // About $0.075 a task (DataForSEO's Google Ads price); about 12 requests a minute, one
        // at a time.
        {"dataforseo-ads", ProviderKind::Demand, "DataForSEO Google Ads", true, 0.075, 0, 0, 0, 1,
         Pacing{0.2, 1, 1}, "[dataforseo] base_url", kDataForSeo, kChecked},
        // No fee; keyword planning allows about one request a second.
        {"google-ads", ProviderKind::Demand, "Google Ads", false, 0, 0, 0, 0, 1, Pacing{1, 1, 1},
         "[google_ads] base_url", "https://googleads.googleapis.com", kChecked},
        // A live search of one page of ten results, $0.002. 2,000 calls a minute are allowed; a
        // live search takes seconds, so many are in flight.
        {"dataforseo", ProviderKind::Supply, "DataForSEO", true, 0, 0.002, 0, 0, 1,
         Pacing{30, 10, 20}, "[dataforseo] base_url", kDataForSeo, kChecked},
        // SerpApi states no cost: a search costs what the plan does, [serpapi]
        // price_per_search_usd (this is its default). Its plans limit searches per hour and
        // month, not per second; ten at once keeps a run's prefetch quick.
        {"serpapi", ProviderKind::Supply, "SerpApi", true, 0, 0.015, 0, 0, 1, Pacing{100, 10, 10},
         "[serpapi] base_url", "https://serpapi.com", kChecked},
        // Free; one request at a time, as Wikimedia's API etiquette asks.
        {"wikipedia", ProviderKind::Supply, "Wikipedia articles", false, 0, 0, 0, 0, 1,
         Pacing{10, 2, 1}, "[wikipedia] base_url", "https://en.wikipedia.org", kChecked},
        // Extra: Labs bulk keyword difficulty, about $0.01 a task and $0.0001 a keyword, up to
        // 1,000 keywords a task; the Labs pace.
        {"dataforseo-difficulty", ProviderKind::Supply, "DataForSEO Labs keyword difficulty", true,
         0.01, 0.0001, 0, 0, 1000, Pacing{20, 10, 10}, "[dataforseo] base_url", kDataForSeo,
         kChecked, true},
        // Extra: a live SERP search for the first page where the Supply source lists none, as
        // the Supply line above.
        {"dataforseo-top-ten", ProviderKind::Supply, "DataForSEO SERP top ten", true, 0, 0.002, 0,
         0, 1, Pacing{30, 10, 20}, "[dataforseo] base_url", kDataForSeo, kChecked, true},
    };
    return table;
}

const ProviderDescriptor* FindProviderDescriptor(std::string_view id, ProviderKind kind) {
    for (const ProviderDescriptor& descriptor : ProviderTable()) {
        if (descriptor.id == id && descriptor.kind == kind)
            return &descriptor;
    }
    return nullptr;
}

} // namespace market
