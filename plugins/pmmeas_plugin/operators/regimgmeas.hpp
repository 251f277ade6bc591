// Measures one register-mark candidate exactly: cuts the measuring window around it, binarises the colour distance to
// the candidate's own colour, isolates the blob in the middle, weighs it by closeness of colour and accepts or rejects
// it by its area, eccentricity and compactness.
#pragma once

#include "platform/vorn/images/colour.hpp"
#include "platform/vorn/images/statistics.hpp"
#include "platform/vorn/images/window.hpp"
#include "plugins/pmmeas_plugin/operators/regimgdscr.hpp"
#include "plugins/pmmeas_plugin/operators/rimgbinlvop.hpp"
#include "plugins/pmmeas_plugin/operators/rimgnormop.hpp"
#include "plugins/pmmeas_plugin/operators/rimgwinop.hpp"

#include <array>

namespace pmmeas {

class regimgmeas {
public:
    regimgmeas();

    void binfilt_config(double qualityBound) { binlevel_.config(qualityBound); }
    void rmassess_config(double compactnessMax, double eccentricityMax, double areaTolerance);
    /// Also sets the minimum and maximum filters to 3 x 3.
    void noisefilt_config(int32_t size);
    void setNoiseFilter(bool on) { noiseFilterOn_ = on; }

    struct Outcome {
        bool accepted = false;
        vorn::Dpnt position; ///< the mark's centre in image pixels, when accepted
    };

    /// Measures the mark of `colour` (red, green, blue means) near `position` (image pixels). A diagnosis image of
    /// the picture's size gets the binary image, or the distance image where a blob was found, at the window.
    /// Nothing when an image operation fails.
    std::optional<Outcome> exec(const vorn::image& picture, vorn::image* diagnosis, const std::array<double, 3>& colour,
                                const regimgdscr& descriptor, vorn::Dpnt position);

private:
    vorn::rgbdistop distance_;
    vorn::bwboxop box_;
    vorn::bwmaxop maximum_;
    vorn::bwminop minimum_;
    vorn::bwbinop binarise_;
    vorn::bwmomop moments_;
    rimgbinlvop binlevel_;
    rimgwinop blob_;
    rimgnormop weighting_;
    bool noiseFilterOn_ = false;
    int32_t noiseFilterSize_ = 1;
    double compactnessMax_ = 4.0;
    double eccentricityMax_ = 0.03;
    double areaTolerance_ = 0.5;
};

} // namespace pmmeas
