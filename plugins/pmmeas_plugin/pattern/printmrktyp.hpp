// A kind of print mark of a job: its shape, its nominal area coverage and its size.
#pragma once

#include "platform/vorn/values/basic.hpp"
#include "plugins/pmmeas_plugin/geometry/cotransf.hpp"

#include <cmath>

namespace pmmeas {

struct printmrktyp {
    vorn::Str shape;
    double coverage = 0;  ///< 1.0 is a full tone
    vorn::Dpnt extension; ///< in pattern units
    vorn::Lrect measWin;  ///< where an impression mark is measured, in pixels around its centre

    /// Sets the measuring window for the pattern-to-image transform `t`: 40 % of the mark's size around its centre.
    void calc_measwin(const cotransf& t) {
        const vorn::Dpnt p0 = t.exec({0, 0});
        const vorn::Dpnt p1 = t.exec(extension);
        const double s = extension.x == 0 || extension.y == 0
                             ? 0
                             : std::hypot(p1.x - p0.x, p1.y - p0.y) / std::hypot(extension.x, extension.y);
        const int32_t hx = vorn::roundHalfUp(s * extension.x * 0.4);
        const int32_t hy = vorn::roundHalfUp(s * extension.y * 0.4);
        measWin = {-hx, -hy, hx, hy};
    }
};

} // namespace pmmeas
