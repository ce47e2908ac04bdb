#pragma once

#include "providers/Provider.h"
#include "providers/ProviderTable.h"

namespace market {

// A provider whose name, price and pace are its line of the provider table, so that each
// provider's class holds only how to ask it and how to read it.
class DescribedProvider : public Provider {
public:
    DescribedProvider(std::string_view id, ProviderKind kind, ProviderSettings settings);

    std::string id() const final { return std::string(descriptor_.id); }
    std::string label() const final { return std::string(descriptor_.label); }
    ProviderKind kind() const final { return descriptor_.kind; }
    bool paid() const final { return descriptor_.paid; }
    // The configuration may slow a provider down to a plan's limits.
    Pacing pacing() const final { return settings_.pacing.value_or(descriptor_.pacing); }
    std::size_t maxTermsPerCall() const final { return descriptor_.maxTermsPerCall; }
    // One call a term, at the documented price.
    double estimatedCostUsd(std::size_t terms) const override {
        return descriptor_.costUsd(terms, terms);
    }

protected:
    const ProviderDescriptor& descriptor_;
    ProviderSettings settings_;
};

} // namespace market
