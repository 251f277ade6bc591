/*
 * Computes each destination pixel from the input pixels that lie at the same offset from their
 * areas' corners. For a pixel it first collects pointers to the inputs that cover it, then takes
 * the median channel by channel from that one set. Without a covering input it copies the
 * reference pixel.
 */
#include "platform/vorn/images/median.hpp"

#include <algorithm>
#include <vector>

namespace vorn {

template <ImageKind Kind>
int32_t midop<Kind>::exec(std::span<const ImageArea> inputs, const image& reference, const Lrect& referenceArea,
                          image& destination, Lpnt origin, const Lrect& to) {
    constexpr size_t channels = size_t(Kind);
    std::vector<const uint8_t*> covering;
    std::vector<uint8_t> values;
    for (int32_t y = to.y0; y < to.y1; ++y) {
        uint8_t* out = destination.writableRow(y).data();
        for (int32_t x = to.x0; x < to.x1; ++x) {
            // The offset counts from `origin`, not from `to`: with `origin` (-3, 0) the first
            // written pixel, x = 0, has offset 3, so cutting at the edge does not shift the
            // pictures.
            const Lpnt offset{x - origin.x, y - origin.y};
            covering.clear();
            for (const ImageArea& input : inputs) {
                const image& picture = input.picture;
                const Lpnt at = input.area->origin() + offset;
                // `input.area` must hold a value here; `image_mfilter` fills in the missing ones.
                // The second test is needed because an input area may reach beyond its picture.
                if (input.area->contains(at) && picture.rect().contains(at))
                    covering.push_back(picture.row(at.y).data() + at.x * channels);
            }
            const Lpnt fallback = referenceArea.origin() + offset;
            const uint8_t* own = reference.row(fallback.y).data() + fallback.x * channels;
            for (size_t c = 0; c < channels; ++c) {
                if (covering.empty()) {
                    out[x * channels + c] = own[c];
                    continue;
                }
                // `nth_element` reorders the values, so they are gathered afresh for each channel.
                values.clear();
                for (const uint8_t* pixel : covering)
                    values.push_back(pixel[c]);
                // Four values give index 1, the lower middle one; five give index 2. `covering` is
                // not empty here, so the subtraction cannot wrap.
                const auto middle = values.begin() + (values.size() - 1) / 2;
                std::nth_element(values.begin(), middle, values.end());
                out[x * channels + c] = *middle;
            }
        }
    }
    return 0;
}

template class midop<ImageKind::Bgr>;
template class midop<ImageKind::Grey>;

} // namespace vorn
