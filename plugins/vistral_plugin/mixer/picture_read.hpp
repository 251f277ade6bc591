// The reduced monitor picture that a display mixer reads out.
#pragma once

#include "platform/vorn/values/image.hpp"

namespace vistral {

/// Each pixel is the mean of a block of `stepX` × `stepY` pixels, clipped at the right and bottom edges, each colour
/// channel apart, with the remainder dropped. The result has the picture's kind; both steps must be positive.
vorn::image blockMeans(const vorn::image& picture, int stepX, int stepY);

} // namespace vistral
