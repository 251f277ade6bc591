// Normalised cross-correlation of a template with an image: each channel less its mean, the products summed over
// all channels, divided by the square root of the two sums of squares. 1 is a perfect match, 0 no relation, and a
// flat template or window gives 0.
#pragma once

#include "platform/pixkit/box_sums.hpp"

#include <vector>

namespace pixkit {

/// The correlation of `templ`, centred at each position of `positions` (pixel (width / 2, height / 2) of the
/// template on the position), with the image under it. Near the edges only the template's pixels inside the image
/// count. Row by row, one value per position. Image and template have the same channels and their rows top down.
std::vector<float> correlate(ConstPlane image, ConstPlane templ, Area positions);

} // namespace pixkit
