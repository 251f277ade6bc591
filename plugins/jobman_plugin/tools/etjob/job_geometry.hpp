// Where the job's reference mark lies: as the operator enters it, from the format's edges, and as the tables keep it,
// from the format's centre in the orientation of the reference camera; and the trigger offsets that follow from it.
#pragma once

#include "platform/vorn/values/basic.hpp"

namespace jobgeometry {

/// Millimetres.
struct Format {
    double length = 0;
    double width = 0;
};

/// Of a camera's axes, +1 or -1.
struct Orientation {
    int xDir = 1;
    int yDir = 1;
};

/// The display direction, turned over for a reverse print.
constexpr int sideSign(int displayDirection, bool reverse) {
    return reverse ? -displayDirection : displayDirection;
}

/// The mark position on the panel of a reference position.
vorn::Dpnt markPosition(vorn::Dpnt reference, Format format, Orientation camera, int side);
/// The reference position of a mark position; the inverse of `markPosition`.
vorn::Dpnt referencePosition(vorn::Dpnt mark, Format format, Orientation camera, int side);

/// The offset along the web of a camera at `distance` from the reference sensor, whose own offset is `base`: the
/// distance within one format, turned over for a reverse print. A format of length 0 leaves the base.
double triggerOffset(double distance, double formatLength, bool reverse, double base);

} // namespace jobgeometry
