// Turns the defects that a strategy has found, in pixels of the format image, into millimetres on the product.
#pragma once

#include "ifaces/zel_ifc/iipmresult.hpp"
#include "zel/src/zel/transform_coordinates.hpp"

namespace zel::ipm::inspection {

/// A defect is never dropped: what cannot be converted is logged and becomes zero.
struct ResultConversion {
    const std::string& logName;
    const TransformCoordinates& transform;
    const std::string& ipmId;

    iipmresult::Result toProduct(const std::string& strategy, const iipmresult::Result& found) const;

    vorn::Drect camera2product(const vorn::Lrect& camera) const;
    /// The point is first cut to whole pixels.
    vorn::Dpnt camera2product(const vorn::Dpnt& camera) const;
    /// mm per pixel; 1 if the layout lacks the channel.
    double getResH() const;
};

} // namespace zel::ipm::inspection
