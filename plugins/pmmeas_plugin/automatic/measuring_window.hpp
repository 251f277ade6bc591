// Where on the web a mark sensor looks for a pattern of a mark array, and how the sensor's deviation from the
// expected place is learnt from the patterns that it finds.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <cstdint>

namespace pmmeas {

/// How a sensor is mounted: mirrored across the web, and the signs of its axes.
struct SensorMounting {
    bool revers = false;
    int16_t xDir = 1;
    int16_t yDir = 1;
};

/// The window around a pattern whose centre is `centre` (µm) in an array at `arrayPosition` (mm), as large as the
/// array's largest pattern, `patternSize` (µm), moved by the sensor's `deviation` (µm) along the tracked axes. In mm.
vorn::Drect measuring_window(vorn::Dpnt arrayPosition, vorn::Dpnt patternSize, vorn::Dpnt centre,
                             const SensorMounting& mounting, vorn::Dpnt deviation, bool xTrack, bool yTrack,
                             double sheetOffsX);

/// The mean distance between where a sensor expected its patterns and where it saw them, over the samples of one
/// measurement, and the deviation that results.
class SensorDeviation {
public:
    /// The result's second and third points are the image corners (0, H) and (W, 0) in
    /// pattern coordinates: their midpoint is the image centre. A failed sample (negative status) adds nothing.
    void deliver(vorn::Dpnt patternCentre, int16_t status, vorn::Dpnt bottomLeft, vorn::Dpnt topRight);
    /// The deviation becomes the mean, added to the previous one on the tracked axes.
    void evaluate(bool xTrack, bool yTrack);
    void cancel();
    void clear();

    vorn::Dpnt deviation() const { return deviation_; }
    bool valid() const { return valid_; }

private:
    vorn::Dpnt sum_;
    int16_t count_ = 0;
    vorn::Dpnt deviation_;
    bool valid_ = false;
};

} // namespace pmmeas
