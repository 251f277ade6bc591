// How the machine classes tell a changed double value from an unchanged one.
#pragma once

#include <algorithm>
#include <cmath>

namespace machine {

/// Two doubles are the same value when they differ by less than 2^-52 of the larger magnitude.
inline bool sameValue(double a, double b) {
    return std::abs(a - b) <= 2.220446e-16 * std::max(std::abs(a), std::abs(b));
}

} // namespace machine
