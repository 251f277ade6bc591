// The part of a client's view that falls into the strip of one image-processing process, cut at whole pixels of the
// client's image so that the parts can be laid side by side without scaling.
#pragma once

#include "platform/vorn/values/basic.hpp"

namespace zel::ccm::multiliveview {

/// A client's view as the representatives get it. Rectangles are in tool coordinates.
struct WholeView {
    vorn::Drect rect;
    vorn::Lpnt size; ///< pixels
    int16_t quality = 0;
    int16_t repeat = 0;
    bool enabled = false;
    double ppm = 1.0; ///< pixels per mm
};

/// What `frame` shows of the view; empty if that is less than a pixel. The format repeats along the web, so there the
/// view is only limited to one format length around its middle. A left cut lies on the first pixel border strictly
/// inside the frame, which leaves one column between two strips; the view fills it (`ViewDscr::closeSeams`).
vorn::Drect cutToFrame(const WholeView& view, const vorn::Drect& frame);

struct ViewBase {
    WholeView mFull;
    vorn::Drect mWorkRect;
    /// The view lies outside the strip, and the server does not have it.
    bool mRemoved = false;

    /// Returns whether the server has to be told.
    bool update(const WholeView& full, const vorn::Drect& workRect);
    /// The size of the part in pixels. The work rectangle must not be empty.
    vorn::Lpnt calcSize() const;
};

} // namespace zel::ccm::multiliveview
