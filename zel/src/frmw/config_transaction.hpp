// The attribute changes that one configuration transaction has collected, component by component.
#pragma once

#include "zel/src/frmw/registry.hpp"

namespace zel::frmw::zelcompconfig {

/// Components are checked and changed in the order in which the updates first named them.
class ConfigTransaction {
public:
    explicit ConfigTransaction(ComponentRegistry& registry) : mRegistry(registry) {}

    /// Notes the "Value" of the first row of `value` for each ("Objct", "Attr") row of `selection`. Stops with false
    /// at the first row that it cannot take; the rows before that one stay.
    bool update(const vorn::Mrcrd& selection, const vorn::Mrcrd& value);
    /// Whether every component would accept its changes. One that throws does not.
    bool check() const;
    /// Hands every component its changes; false if one of them refused or threw.
    bool apply() const;

private:
    struct Change {
        std::shared_ptr<ZelComp> component;
        ZelAttributes attributes;
    };

    ZelAttributes& changesOf(const std::shared_ptr<ZelComp>& component);

    ComponentRegistry& mRegistry;
    std::vector<Change> mChanges;
};

} // namespace zel::frmw::zelcompconfig
