#include "zel/src/frmw/attribute_holder.hpp"

#include "zel/src/frmw/attribute_origins.hpp"

#include "zel/src/tools/log.hpp"

#include <algorithm>

namespace zel::frmw {

AttributeHolder::AttributeHolder() = default;
AttributeHolder::~AttributeHolder() = default;

int AttributeHolder::changeAttributes(const ZelAttributes& change) {
    ZEL_LOG(DEBUG) << "zel::frmw::AttributeHolder::changeAttributes";
    if (!checkNewAttributes(change))
        return -1;
    const ZelAttributes previous = mAttributes;
    mAttributes.update(change);
    for (const auto& [name, value] : change)
        if (const auto* address = std::get_if<std::string>(&value))
            setPortName(name, *address);
    cbAttributes(previous);
    return 0;
}

bool AttributeHolder::checkNewAttributes(const ZelAttributes& change) const {
    ZelAttributes proposed = mAttributes;
    proposed.update(change);
    for (const Declaration& declared : mDeclarations) {
        if (!declared.hasKind(proposed, declared.name)) {
            ZEL_LOG(ERROR) << AttributeOrigins::of(declared.name) << "AttributeHolder::checkNewAttributes() "
                           << declared.name << " is missing or of the wrong kind in " << proposed;
            return false;
        }
    }
    return checkAttributes(proposed);
}

std::optional<std::string_view> AttributeHolder::firstFailedCheck(const ZelAttributes& proposed) const {
    for (const Declaration& declared : mDeclarations)
        if (declared.check && !declared.check(proposed, declared.name))
            return declared.name;
    return std::nullopt;
}

std::optional<std::string> AttributeHolder::refusedAttribute(const ZelAttributes& proposed) const {
    const std::optional<std::string_view> failed = firstFailedCheck(proposed);
    if (!failed)
        return std::nullopt;
    const auto entry = std::ranges::find(proposed, *failed, [](const auto& e) { return std::string_view(e.first); });
    return std::string(*failed) + '=' + logText(entry->second); // the check has read it
}

void AttributeHolder::requireNotEmpty(std::initializer_list<const char*> names) {
    for (const char* name : names)
        Attr<std::string>(this, name, noDefault, notEmpty);
}

void AttributeHolder::declare(Declaration declaration) {
    mDeclarations.push_back(std::move(declaration));
}

} // namespace zel::frmw
