// The geometry that the ring filter and the measurement of a register mark share: the mark's diameter, the zoom and
// the pixel aspect, and the windows and the nominal area that follow from them.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <cstdint>

namespace pmmeas {

class regimgdscr {
public:
    regimgdscr() { recalc(); }

    /// -1 for a negative size. In pattern units.
    int set_rmsize(double size);
    /// -1 unless positive. Pixels per pattern unit.
    int set_zoom(double zoom);
    /// -1 unless both are positive. Kept normalised, so that their product is 1.
    int set_pixratio(double sx, double sy);

    double rmSize() const { return rmSize_; }
    double zoom() const { return zoom_; }
    double pixRatioX() const { return pixRatioX_; }
    double pixRatioY() const { return pixRatioY_; }
    /// In pixels.
    int32_t nomArea() const { return nomArea_; }
    /// The measuring window, relative to the mark's centre.
    const vorn::Lrect& outerWin() const { return outerWin_; }
    /// Where the blob search starts, relative to the mark's centre.
    const vorn::Lrect& innerWin() const { return innerWin_; }

private:
    void recalc();

    double rmSize_ = 0;
    double zoom_ = 1.0;
    double pixRatioX_ = 1.0;
    double pixRatioY_ = 1.0;
    int32_t nomArea_ = 0;
    vorn::Lrect outerWin_;
    vorn::Lrect innerWin_;
};

} // namespace pmmeas
