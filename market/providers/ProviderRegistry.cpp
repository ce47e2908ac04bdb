#include "providers/DataForSeoAdsProvider.h"
#include "providers/DataForSeoLabsProvider.h"
#include "providers/DataForSeoSerpProvider.h"
#include "providers/GoogleAdsProvider.h"
#include "providers/Provider.h"
#include "providers/SerpApiProvider.h"
#include "providers/WikipediaProvider.h"

#include <functional>

namespace market {

namespace {

struct Registration {
    const char* id;
    ProviderKind kind;
    const char* defaultBaseUrl;
    std::function<std::unique_ptr<Provider>(ProviderSettings)> make;
};

constexpr const char* kDataForSeo = "https://api.dataforseo.com";

template <typename P> std::unique_ptr<Provider> Make(ProviderSettings settings) {
    return std::make_unique<P>(std::move(settings));
}

// One line a provider, in the order the providers' reference lists them.
const std::vector<Registration>& Registrations() {
    static const std::vector<Registration> registrations = {
        {"dataforseo", ProviderKind::Demand, kDataForSeo, Make<DataForSeoLabsProvider>},
        {"dataforseo-ads", ProviderKind::Demand, kDataForSeo, Make<DataForSeoAdsProvider>},
        {"google-ads", ProviderKind::Demand, "https://googleads.googleapis.com",
         Make<GoogleAdsProvider>},
        {"dataforseo", ProviderKind::Supply, kDataForSeo, Make<DataForSeoSerpProvider>},
        {"serpapi", ProviderKind::Supply, "https://serpapi.com", Make<SerpApiProvider>},
        {"wikipedia", ProviderKind::Supply, "https://en.wikipedia.org", Make<WikipediaProvider>},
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
    if (!registration)
        return nullptr;
    ProviderSettings complete = settings;
    if (complete.baseUrl.empty())
        complete.baseUrl = registration->defaultBaseUrl;
    return registration->make(std::move(complete));
}

std::vector<std::string> ProviderIds(ProviderKind kind) {
    std::vector<std::string> ids;
    for (const Registration& registration : Registrations()) {
        if (registration.kind == kind)
            ids.emplace_back(registration.id);
    }
    return ids;
}

std::string DefaultBaseUrl(std::string_view id, ProviderKind kind) {
    const Registration* registration = Find(id, kind);
    return registration ? registration->defaultBaseUrl : std::string();
}

} // namespace market
