// Pictures for the operator tests.
#pragma once

#include "platform/vorn/values/image.hpp"

#include <random>

namespace vorn::samples {

inline image filled(ImageKind kind, int32_t width, int32_t height, rgb24 colour) {
    image picture(kind, width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.setPixel(x, y, colour);
    return picture;
}

// The same seed gives the same picture on every platform, since the standard fixes the sequence of
// minstd_rand. Seeds 0 and 1 give the same one.
inline image noise(ImageKind kind, int32_t width, int32_t height, unsigned seed) {
    image picture(kind, width, height);
    std::minstd_rand random(seed);
    for (uint8_t& value : picture.writableBytes())
        value = uint8_t(random() >> 8);
    return picture;
}

/// A grey image of one row.
inline image greyRow(std::initializer_list<uint8_t> values) {
    // The span covers the list's temporary array, which ends with the caller's expression, so the
    // image must hold its own bytes.
    return {ImageKind::Grey, int32_t(values.size()), 1, std::span(values.begin(), values.size())};
}

} // namespace vorn::samples
