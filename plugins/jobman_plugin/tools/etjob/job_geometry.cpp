/*
 * Converts a mark between edge-based and centre-based coordinates with signed camera axes, and
 * reduces a sensor distance to an offset within one format.
 */
#include "plugins/jobman_plugin/tools/etjob/job_geometry.hpp"

#include <cmath>

namespace jobgeometry {

vorn::Dpnt markPosition(vorn::Dpnt reference, Format format, Orientation camera, int side) {
    return {0.5 * format.width + camera.xDir * side * reference.x,
            0.5 * format.length - side * camera.yDir * reference.y};
}

vorn::Dpnt referencePosition(vorn::Dpnt mark, Format format, Orientation camera, int side) {
    return {(mark.x - 0.5 * format.width) * side * camera.xDir, (mark.y - 0.5 * format.length) * (-side) * camera.yDir};
}

double triggerOffset(double distance, double formatLength, bool reverse, double base) {
    if (formatLength == 0)
        return base;
    // std::fmod keeps the dividend's sign: distance 2500, length 1000 and reverse give -500, then
    // base is added.
    return std::fmod(distance * (reverse ? -1 : 1), formatLength) + base;
}

} // namespace jobgeometry
