// The product's frame as the operator's classes meet it: the size of a format, and how each camera's axes run in it.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"

/// The size of a format in mm, from a port's `getFormatRect`; zero if that failed.
inline vorn::Dpnt formatSizeOf(const std::optional<vorn::Drect>& formatRect) {
    return formatRect.value_or(vorn::Drect{}).size();
}

/// An attribute that gives each camera (`Id`) the `Direction` of one of its axes.
class AxisDirections : public vorn::Attr<vorn::Mrcrd> {
public:
    AxisDirections(vorn::applobjct* owner, vorn::Str name, vorn::Role role = vorn::Role::plain);

    /// +1 or -1; otherwise nothing, and a trace in the name of the function `caller`.
    std::optional<int> of(const vorn::Str& camera, std::string_view caller) const;
};
