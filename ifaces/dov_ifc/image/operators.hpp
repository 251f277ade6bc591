// The image operators of the sheet inspection. An area that is not given is the whole image; areas are fitted to each
// other and to their images. `exec` returns false, with nothing written, for images of the wrong kind; the minimum and
// maximum are the framework's operators and answer as `vorn::image_filter` does.
#pragma once

#include "platform/vorn/images/operator.hpp"
#include "platform/vorn/values/image.hpp"

#include <optional>

/// An area of an image; absent for all of it.
using dovarea = std::optional<vorn::Lrect>;

/// Lowers every byte of a colour image to that of the source; run it with `vorn::image_filter`.
class dovminop : public vorn::img2op {
public:
    dovminop() : img2op(vorn::ImageKind::Bgr) {}
    int32_t exec(const vorn::image& src, const vorn::Lrect& from, vorn::image& dst, const vorn::Lrect& to) override;
};

/// Raises every byte of a colour image to that of the source; run it with `vorn::image_filter`.
class dovmaxop : public vorn::img2op {
public:
    dovmaxop() : img2op(vorn::ImageKind::Bgr) {}
    int32_t exec(const vorn::image& src, const vorn::Lrect& from, vorn::image& dst, const vorn::Lrect& to) override;
};

/// A box filter for grey images: (window mean + offset) * gain, clamped to 0..255, with the border repeated outward.
struct dovrectop {
    int32_t rx = 0; ///< the window is 2 rx + 1 pixels wide
    int32_t ry = 0;
    double offset = 0.0;
    double gain = 1.0; ///< counts to two decimal places

    /// Also false for a negative half size, or a window of more than 2^31 pixels.
    bool exec(const vorn::image& src, dovarea srcrect, vorn::image& dst, dovarea dstrect) const;
};

/// Copies a colour image, paints the pixels that a grey mask sets, and draws a shift as a line from the centre.
struct dovoverlayop {
    vorn::Dpnt shift; ///< pixels; no line when it is zero or leaves the area
    vorn::rgb24 linecolour;
    vorn::rgb24 maskcolour;

    /// Also false when the areas of source and mask differ in size.
    bool exec(const vorn::image& src, dovarea srcrect, const vorn::image& mask, dovarea maskrect, vorn::image& dst,
              dovarea dstrect) const;
};
