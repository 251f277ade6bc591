// The similarity transform (rotation, uniform scale, perhaps a mirror) between the pixels of a camera image and the
// coordinates of a print-mark pattern, fitted to point pairs in the least-squares sense.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <optional>
#include <span>

namespace pmmeas {

struct cotransf {
    double m00 = 0;
    double m01 = 0;
    double m10 = 0;
    double m11 = 0;
    vorn::Dpnt fromOrigin; ///< subtracted from an input point
    vorn::Dpnt toOrigin;   ///< added to the output

    /// Fits the transform that maps `a` onto `b` (pairs by index; both the same length). The scales are the pixel
    /// aspects of the two point sets, `sign` is +1, or -1 for a mirror. The scale factor of the fit, or 0 when a scale
    /// product is zero (the transform untouched) or when the points of `a` do not spread (the matrix untouched).
    double config(int sign, std::span<const vorn::Dpnt> a, vorn::Dpnt aScale, std::span<const vorn::Dpnt> b,
                  vorn::Dpnt bScale);

    vorn::Dpnt exec(vorn::Dpnt in) const {
        const double dx = in.x - fromOrigin.x;
        const double dy = in.y - fromOrigin.y;
        return {m00 * dx + m01 * dy + toOrigin.x, m10 * dx + m11 * dy + toOrigin.y};
    }

    /// Nothing when the determinant is zero.
    std::optional<cotransf> inverse() const;

    bool operator==(const cotransf&) const = default;
};

} // namespace pmmeas
