// The scale between a motor's user positions and its internal units, which every motor of this plug-in shares:
// internal = Factor x user + Offset. Speeds of requests are fractions of the motor's maximum speed.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <algorithm>
#include <cmath>

namespace canmotor {

/// Two doubles count as equal when they are identical or lie closer than the larger magnitude times the machine
/// epsilon.
inline bool sameValue(double a, double b) {
    return a == b || std::abs(a - b) < std::max(std::abs(a), std::abs(b)) * 2.220446e-16;
}

struct UserScale {
    double factor = 1; ///< internal units per user unit; never 0, the attribute checks refuse it
    double offset = 0; ///< internal position of user zero

    double internal(double user) const { return factor * user + offset; }
    double user(double internal) const { return (internal - offset) / factor; }
    /// The user range of the internal range [min, max], the smaller end first, as a motor reports it.
    vorn::Dpair userRange(double min, double max) const {
        const double a = user(min);
        const double b = user(max);
        return b > a ? vorn::Dpair{a, b} : vorn::Dpair{b, a};
    }
    /// +1 or -1: the internal direction of a user speed; a zero speed counts as 0.
    int internalDirection(double speed) const {
        const double product = speed * factor;
        return product > 0 ? 1 : product < 0 ? -1 : 0;
    }
};

/// The speed of a goto: above 0 and at most 1.
inline bool validGotoSpeed(double speed) {
    return speed > 0 && speed <= 1;
}

/// The speed of a run: -1 to 1, the sign being the direction.
inline bool validRunSpeed(double speed) {
    return speed >= -1 && speed <= 1;
}

/// Within [min, max], both ends included.
inline bool withinRange(double position, double min, double max) {
    return position >= min && position <= max;
}

} // namespace canmotor
