/*
 * Keeps the derived windows and the nominal area in step with size, zoom and aspect: a refused
 * value leaves the old state intact, and recalc runs only on a change.
 */
#include "plugins/pmmeas_plugin/operators/regimgdscr.hpp"

#include <cmath>

namespace pmmeas {

int regimgdscr::set_rmsize(double size) {
    if (size < 0)
        return -1;
    if (size != rmSize_) {
        rmSize_ = size;
        recalc();
    }
    return 0;
}

int regimgdscr::set_zoom(double zoom) {
    // Written as a negation so that NaN is refused too.
    if (!(zoom > 0))
        return -1;
    if (zoom != zoom_) {
        zoom_ = zoom;
        recalc();
    }
    return 0;
}

int regimgdscr::set_pixratio(double sx, double sy) {
    if (!(sx > 0) || !(sy > 0))
        return -1;
    const double norm = std::sqrt(sx * sy);
    if (norm == 0)
        return -1;
    if (sx / norm != pixRatioX_ || sy / norm != pixRatioY_) {
        pixRatioX_ = sx / norm;
        pixRatioY_ = sy / norm;
        recalc();
    }
    return 0;
}

void regimgdscr::recalc() {
    const double d = rmSize_ * zoom_;
    const int32_t outerX = vorn::roundHalfUp(0.5 * 1.7 * d * pixRatioX_);
    const int32_t outerY = vorn::roundHalfUp(0.5 * 1.7 * d * pixRatioY_);
    const int32_t innerX = vorn::roundHalfUp(0.5 * 0.33 * d * pixRatioX_);
    const int32_t innerY = vorn::roundHalfUp(0.5 * 0.33 * d * pixRatioY_);
    // The upper edges are exclusive, hence the + 1. A diameter d of 20 with square pixels gives
    // outerX 17 and a window 35 pixels wide, from -17 up to 18.
    outerWin_ = {-outerX, -outerY, outerX + 1, outerY + 1};
    innerWin_ = {-innerX, -innerY, innerX + 1, innerY + 1};
    nomArea_ = int32_t((0.5 * d) * (0.5 * d) * 3.14);
}

} // namespace pmmeas
