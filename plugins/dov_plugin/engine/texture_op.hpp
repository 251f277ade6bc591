// How well each place of a picture can be found again by correlation: high where the picture has strong
// two-dimensional structure (second-derivative energy in every direction) and high contrast. The inspection engine
// picks the candidates for its correlation patch from this map.
#pragma once

#include "platform/vorn/images/operator.hpp"

/// Writes into a grey destination, for each place, 255 times its texture over the run's largest, rounded; values at
/// or below the threshold become 0. The texture is the smaller eigenvalue per window pixel of the summed squared
/// Hessian tensor over a (2a + 1) x (2b + 1) window, times the square root of the channels' window variances summed
/// and divided by 49152; a window saturated at 255 in every channel scores 0. Window sums run along the rows and
/// down the columns, so the cost per pixel does not grow with the window.
template <vorn::ImageKind Kind>
class dovgripop : public vorn::img2op {
public:
    dovgripop() : img2op(Kind, vorn::ImageKind::Grey) {}

    /// `x` in 0..1 sets the threshold floor(255 x + 0.5); -1, and no change, for anything else or a negative half
    /// size.
    int32_t config(int32_t a, int32_t b, double x);
    int32_t exec(const vorn::image& source, const vorn::Lrect& from, vorn::image& destination,
                 const vorn::Lrect& to) override;

    /// The largest raw texture of the last run; 0 for a flat picture.
    double maximum() const { return maximum_; }
    uint8_t threshold() const { return threshold_; }

private:
    int32_t a_ = 0;
    int32_t b_ = 0;
    uint8_t threshold_ = 0;
    double maximum_ = 0.0;
};

using rgbdovgripop = dovgripop<vorn::ImageKind::Bgr>;
using bwdovgripop = dovgripop<vorn::ImageKind::Grey>;
