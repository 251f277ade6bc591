// The register arithmetic of a print unit: dead bands, and the actual values of a unit from its two register marks.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <cmath>

namespace cicontrol {

/// The deviation where its magnitude exceeds the dead band, else 0.
inline double outsideBand(double deviation, double band) {
    return std::abs(deviation) > band ? deviation : 0.0;
}

/// Side, length, width and skew of a unit from the deviations of its first and second register mark (µm).
struct RegisterValues {
    double side = 0, length = 0, width = 0, skew = 0;
};
inline RegisterValues registerValues(const vorn::Dpnt& first, const vorn::Dpnt& second) {
    return {(first.x + second.x) * 0.5, (first.y + second.y) * 0.5, (second.x - first.x) * 0.5,
            (second.y - first.y) * 0.5};
}

} // namespace cicontrol
