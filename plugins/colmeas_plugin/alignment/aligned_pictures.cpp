/*
 * Cuts the evaluated centre out of a grab, moves that window by the offset a correlation found,
 * and merges the moved windows of several grabs into one median picture.
 */
#include "plugins/colmeas_plugin/alignment/aligned_pictures.hpp"

#include "platform/vorn/images/median.hpp"

#include <cmath>

namespace colmeas {

vorn::Lrect evaluationWindow(vorn::Lpnt pictDim, vorn::Lpnt viewDim, vorn::Lpnt pictureSize) {
    const int32_t left = (pictDim.x - viewDim.x) / 2, top = (pictDim.y - viewDim.y) / 2;
    return {left, top, pictureSize.x - left, pictureSize.y - top};
}

vorn::Lrect shiftedWindow(const vorn::Lrect& window, vorn::Dpnt offset) {
    // Adding 0.5 before the floor rounds halves upward for negative offsets too: 2.5 gives 3 and
    // -2.5 gives -2.
    const auto rx = int32_t(std::floor(offset.x + 0.5)), ry = int32_t(std::floor(offset.y + 0.5));
    return {window.x0 + rx, window.y0 + ry, window.x1 + rx, window.y1 + ry};
}

int32_t combineAligned(const std::vector<AlignedPicture>& pictures, const vorn::image& reference,
                       const vorn::Lrect& window, vorn::image& result) {
    std::vector<vorn::ImageArea> inputs;
    inputs.reserve(pictures.size());
    for (const AlignedPicture& p : pictures)
        inputs.push_back({p.picture, p.window});
    vorn::rgbmidop median;
    result.clear();
    return vorn::image_mfilter(median, inputs, reference, window, {0, 0}, result);
}

} // namespace colmeas
