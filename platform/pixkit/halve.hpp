// Halving an interleaved 8-bit plane: each destination pixel is the mean of a 2 x 2 block, rounded half up, which
// is what smooth scaling gives at exactly half the size.
#pragma once

#include "platform/pixkit/plane.hpp"

namespace pixkit {

/// The destination is half the source's size and has its channels (1 or 3); throws std::invalid_argument otherwise.
/// The two must not overlap.
void halve(ConstPlane source, Plane destination);

} // namespace pixkit
