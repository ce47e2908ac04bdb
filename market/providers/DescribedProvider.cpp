#include "providers/DescribedProvider.h"

#include <stdexcept>

namespace market {

namespace {

const ProviderDescriptor& DescriptorOf(std::string_view id, ProviderKind kind) {
    const ProviderDescriptor* descriptor = FindProviderDescriptor(id, kind);
    if (descriptor == nullptr) // a class named in the table by an id the table lacks
        throw std::logic_error("no provider table line for " + std::string(id));
    return *descriptor;
}

} // namespace

DescribedProvider::DescribedProvider(std::string_view id, ProviderKind kind,
                                     ProviderSettings settings)
    : descriptor_(DescriptorOf(id, kind)), settings_(std::move(settings)) {}

} // namespace market
