/*
 * Shrinks a picture by averaging blocks in two passes: the rows of a block row are first summed
 * column by column, then these sums are added across each block and divided.
 */
#include "plugins/vistral_plugin/mixer/picture_read.hpp"

#include <algorithm>
#include <vector>

namespace vistral {

vorn::image blockMeans(const vorn::image& picture, int stepX, int stepY) {
    const int width = picture.width(), height = picture.height();
    // Rounds up, so a partial block at the edge gets a pixel of its own: a width of 10 with a step
    // of 4 gives (10 + 3) / 4 = 3.
    const int outW = (width + stepX - 1) / stepX, outH = (height + stepY - 1) / stepY;
    const auto channels = int(picture.bytesPerPixel());
    vorn::image out(picture.kind(), outW, outH);
    // The sums of each column over the rows of one block row, channel by channel.
    std::vector<std::uint32_t> columns(std::size_t(width) * channels);
    for (int by = 0; by < outH; ++by) {
        // With a height of 10 and a step of 4 the last block row starts at 8 and has 2 rows.
        const int top = by * stepY, rows = std::min(stepY, height - top);
        std::ranges::fill(columns, 0u);
        for (int y = top; y < top + rows; ++y) {
            const std::uint8_t* source = picture.row(y).data();
            for (std::size_t i = 0; i < columns.size(); ++i)
                columns[i] += source[i];
        }
        std::uint8_t* target = out.writableRow(by).data();
        for (int bx = 0; bx < outW; ++bx) {
            const int left = bx * stepX, cols = std::min(stepX, width - left);
            // Counts the pixels really summed, so clipped blocks do not come out too dark.
            const auto count = std::uint32_t(cols * rows);
            for (int c = 0; c < channels; ++c) {
                std::uint32_t sum = 0;
                for (int x = left; x < left + cols; ++x)
                    sum += columns[std::size_t(x) * channels + c];
                target[bx * channels + c] = std::uint8_t(sum / count);
            }
        }
    }
    return out;
}

} // namespace vistral
