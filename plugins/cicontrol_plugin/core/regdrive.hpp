// The distances that the register motors of a print unit travel for one set of corrections (µm).
#pragma once

#include <cstdint>

namespace cicontrol {

struct DriveGains {
    double PosLPosSComp = 0; ///< share of the side correction added to the length move
    double PosLDefLComp = 0; ///< share of the skew correction added to the length move
    double DefLGain = 1;     ///< of the skew move
};

/// A correction and whether it applies.
struct Correction {
    double value = 0;
    bool apply = false;
    double used() const { return apply ? value : 0.0; }
};

struct DriveDistances {
    double side = 0, length = 0, skew = 0;
};

/// `pivot` is the side on which the skew motor pivots, 1 or -1 (0 for none); the width takes no motor. The skew term
/// of the length move counts only when the length applies.
inline DriveDistances driveDistances(const DriveGains& g, int pivot, Correction side, Correction length,
                                     Correction skew) {
    const double s = side.used();
    const double d = skew.used();
    DriveDistances out;
    out.side = s;
    out.length = g.PosLPosSComp * s + length.used() + (length.apply ? 2.0 * pivot * g.PosLDefLComp * d : 0.0);
    out.skew = -2.0 * pivot * g.DefLGain * d;
    return out;
}

} // namespace cicontrol
