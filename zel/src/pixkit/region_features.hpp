// The shape of a region, computed from its runs by the image layer.
#pragma once

#include "platform/pixkit/region_features.hpp"
#include "zel/src/pixkit/img_runlength.hpp"
#include "zel/src/tools/rectangle.hpp"

namespace zel::pixkit::detail {

using ::pixkit::ContourFeature;
using ::pixkit::EllipseFeature;
using ::pixkit::GeometricFeature;
using ::pixkit::MomentFeature;

} // namespace zel::pixkit::detail
