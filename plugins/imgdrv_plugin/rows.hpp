// Moving the server's 3-byte pixels between its lines, which may be padded, and the framework's packed images.
#pragma once

#include "platform/vorn/values/image.hpp"

#include <cstring>

namespace imgdrv {

/// Copies 3 x width bytes of each of `into`'s rows from lines of `bpl` bytes, so that padding never shears the
/// image. False, with `into` untouched, when `from` holds fewer lines or a line is shorter than a row.
inline bool copyRows(std::span<const std::uint8_t> from, std::size_t bpl, vorn::image& into) {
    const std::size_t row = into.bytesPerRow();
    if (bpl < row || from.size() < bpl * std::size_t(into.height()))
        return false;
    std::span<std::uint8_t> pixels = into.writableBytes();
    for (std::int32_t y = 0; y < into.height(); ++y)
        std::memcpy(pixels.data() + std::size_t(y) * row, from.data() + std::size_t(y) * bpl, row);
    return true;
}

} // namespace imgdrv
