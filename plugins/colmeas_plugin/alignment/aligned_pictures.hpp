// What the measurement and the reference generation share: the evaluated window of a grab, shifted by the offset at
// which the reference pattern was found again, and the median of the aligned windows of several grabs.
#pragma once

#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/values/image.hpp"

#include <vector>

namespace colmeas {

/// The settings of every correlation of a grab with a reference pattern: sub-pixel peaks and 31 x 31 patterns.
inline const vorn::CorrelationParameters correlationParameters{1, 15, 15, 100.0, 0.8, 0.75};

/// The centre of a picture that is evaluated: `viewDim` of the nominal `pictDim`, each margin
/// (`pictDim` - `viewDim`) / 2 truncated, and the far edges that far in from the picture's own size.
vorn::Lrect evaluationWindow(vorn::Lpnt pictDim, vorn::Lpnt viewDim, vorn::Lpnt pictureSize);

/// `window` moved by `offset` rounded half up, as the pattern was found that far from its place.
vorn::Lrect shiftedWindow(const vorn::Lrect& window, vorn::Dpnt offset);

/// One grab kept for the combination, and the part of it that lies where the reference's window lay.
struct AlignedPicture {
    vorn::image picture;
    vorn::Lrect window;
};

/// Per pixel and channel the median of the aligned windows (the lower middle of an even count) into `result`, of the
/// size of `window` of `reference`. Negative when they cannot be combined.
int32_t combineAligned(const std::vector<AlignedPicture>& pictures, const vorn::image& reference,
                       const vorn::Lrect& window, vorn::image& result);

} // namespace colmeas
