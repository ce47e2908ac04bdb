/*
 * Builds a provider object from an id and a kind by pairing each line of the provider table with
 * the class that serves it. MakeProvider needs both a registration here and a table descriptor for
 * the same pair. It fills an empty base URL with the table's default before construction.
 * ProviderIds and DefaultBaseUrl read the table alone.
 */
#include "providers/DataForSeoAdsProvider.h"
#include "providers/DataForSeoDifficultyProvider.h"
#include "providers/DataForSeoLabsProvider.h"
#include "providers/DataForSeoSerpProvider.h"
#include "providers/GoogleAdsProvider.h"
#include "providers/Provider.h"
#include "providers/ProviderTable.h"
#include "providers/SerpApiProvider.h"
#include "providers/WikipediaProvider.h"

#include <functional>

namespace market {

namespace {

// How each line of the provider table is made; its documented facts are the table's.
struct Registration {
    // The same id may appear under both kinds, as "dataforseo" does, so lookups match id and kind
    // together.
    const char* id;
    ProviderKind kind;
    std::function<std::unique_ptr<Provider>(ProviderSettings)> make;
};

template <typename P> std::unique_ptr<Provider> Make(ProviderSettings settings) {
    return std::make_unique<P>(std::move(settings));
}

// One line a provider, in the order the providers' reference lists them.
const std::vector<Registration>& Registrations() {
    static const std::vector<Registration> registrations = {
        {"dataforseo", ProviderKind::Demand, Make<DataForSeoLabsProvider>},
        {"dataforseo-ads", ProviderKind::Demand, Make<DataForSeoAdsProvider>},
        {"google-ads", ProviderKind::Demand, Make<GoogleAdsProvider>},
        {"dataforseo", ProviderKind::Supply, Make<DataForSeoSerpProvider>},
        {"serpapi", ProviderKind::Supply, Make<SerpApiProvider>},
        {"wikipedia", ProviderKind::Supply, Make<WikipediaProvider>},
        {"dataforseo-difficulty", ProviderKind::Supply, Make<DataForSeoDifficultyProvider>},
        {"dataforseo-top-ten", ProviderKind::Supply,
         [](ProviderSettings settings) -> std::unique_ptr<Provider> {
             // The SERP class again, given this line's own id as its second argument.
             return std::make_unique<DataForSeoSerpProvider>(std::move(settings),
                                                             "dataforseo-top-ten");
         }},
    };
    return registrations;
}

const Registration* Find(std::string_view id, ProviderKind kind) {
    for (const Registration& registration : Registrations()) {
        if (registration.id == id && registration.kind == kind)
            return &registration;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<Provider> MakeProvider(std::string_view id, ProviderKind kind,
                                       const ProviderSettings& settings) {
    const Registration* registration = Find(id, kind);
    const ProviderDescriptor* descriptor = FindProviderDescriptor(id, kind);
    // Null when either side lacks the pair, so a table line without a class, or a class without a
    // table line, cannot be made.
    if (!registration || !descriptor)
        return nullptr;
    ProviderSettings complete = settings;
    // Only an empty base URL is replaced; a configured one is passed on as given.
    if (complete.baseUrl.empty())
        complete.baseUrl = descriptor->defaultBaseUrl;
    return registration->make(std::move(complete));
}

std::vector<std::string> ProviderIds(ProviderKind kind) {
    std::vector<std::string> ids;
    for (const ProviderDescriptor& descriptor : ProviderTable()) {
        // Lines marked extra can still be made by id, but they are left out of this list.
        if (descriptor.kind == kind && !descriptor.extra)
            ids.emplace_back(descriptor.id);
    }
    return ids;
}

std::string DefaultBaseUrl(std::string_view id, ProviderKind kind) {
    const ProviderDescriptor* descriptor = FindProviderDescriptor(id, kind);
    // An unknown pair gives an empty string.
    return descriptor ? std::string(descriptor->defaultBaseUrl) : std::string();
}

} // namespace market
