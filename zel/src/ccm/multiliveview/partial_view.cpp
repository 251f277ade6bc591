/*
 * Computes which part of a view one strip shows, first by clipping and then by moving the cut
 * edges to pixel borders, and from that the part's pixel size and whether it has changed.
 */
#include "zel/src/ccm/multiliveview/partial_view.hpp"

namespace zel::ccm::multiliveview {

using vorn::Drect;
using vorn::nearlyEqual;

namespace {

// With full.x0 = 0, 2 pixels per mm and a limit of 10.3, trunc gives 20: a left edge moves to 21 /
// 2 = 10.5, a right edge to 10.0. The width is tested for each edge, because moving the left one
// can leave nothing.
Drect adjustToFitPixels(Drect part, const Drect& full, const Drect& clip, double ppm) {
    const auto snap = [&](double& edge, double limit, int pixelsBeyond) {
        const double border = full.x0 + (std::trunc((limit - full.x0) * ppm) + pixelsBeyond) / ppm;
        if (part.width() > 0 && !nearlyEqual(border, edge))
            edge = border;
    };
    if (clip.x0 > full.x0)
        snap(part.x0, clip.x0, 1);
    if (full.x1 > clip.x1)
        snap(part.x1, clip.x1, 0);
    return part;
}

} // namespace

Drect cutToFrame(const WholeView& view, const Drect& frame) {
    Drect band{frame.x0, view.rect.y0, frame.x1, view.rect.y1};
    if (view.rect.height() > frame.height()) {
        band.y0 = view.rect.center().y - 0.5 * frame.height();
        band.y1 = view.rect.center().y + 0.5 * frame.height();
    }
    return adjustToFitPixels(clip(view.rect, band), view.rect, band, view.ppm);
}

// The enabled flag is stored but not compared, since it travels in a request of its own.
bool ViewBase::update(const WholeView& full, const Drect& workRect) {
    const bool same = nearlyEqual(workRect, mWorkRect) && full.size == mFull.size && nearlyEqual(full.ppm, mFull.ppm) &&
                      full.quality == mFull.quality && full.repeat == mFull.repeat;
    mFull = full;
    mWorkRect = workRect;
    return !same;
}

vorn::Lpnt ViewBase::calcSize() const {
    return vorn::roundHalfUp(vorn::Dpnt{mFull.size.x / mFull.rect.width() * mWorkRect.width(),
                                        mFull.size.y / mFull.rect.height() * mWorkRect.height()});
}

} // namespace zel::ccm::multiliveview
