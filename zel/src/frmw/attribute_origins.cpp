#include "zel/src/frmw/attribute_origins.hpp"

namespace zel::frmw {
namespace {

thread_local const AttributeOrigins* active = nullptr;

} // namespace

AttributeOrigins::AttributeOrigins(std::map<std::string, std::string, std::less<>> origins)
    : mOrigins(std::move(origins)), mOuter(active) {
    active = this;
}

AttributeOrigins::~AttributeOrigins() {
    active = mOuter;
}

std::string AttributeOrigins::of(std::string_view attribute) {
    if (!active)
        return {};
    const auto found = active->mOrigins.find(attribute);
    return found == active->mOrigins.end() ? std::string() : found->second + ": ";
}

} // namespace zel::frmw
