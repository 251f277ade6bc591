// Pictures and settings with which the inspection engine is tried: the inspection server's attribute defaults, noise
// to learn and inspect, and a picture moved as a web that wanders under the camera.
#pragma once

#include "platform/vorn/values/image_ops.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"

#include <cstdint>
#include <random>

namespace dovtesting {

/// The inspection server's attribute defaults.
inline DOVInspAttr serverDefaults() {
    DOVInspAttr attributes;
    attributes.m_MinVar = 0.7;
    attributes.m_MinCorr = 0.6;
    attributes.m_RakelContrast = 4.0;
    attributes.m_TonenContrast = 4.0;
    attributes.m_SpotContrast = 30.0;
    attributes.m_OutlineWidth = 1;
    return attributes;
}

/// A colour picture of uniform noise below 250, the same for the same seed.
inline vorn::image noise(int32_t width, int32_t height, uint32_t seed) {
    vorn::image picture(vorn::ImageKind::Bgr, width, height);
    std::mt19937 random(seed);
    for (uint8_t& byte : picture.writableBytes())
        byte = uint8_t(random() % 250);
    return picture;
}

/// The picture moved circularly by `by`: what was at (x, y) is at (x + by.x, y + by.y).
inline vorn::image shifted(const vorn::image& picture, vorn::Lpnt by) {
    vorn::image moved(picture.kind(), picture.width(), picture.height());
    const int32_t w = picture.width(), h = picture.height();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            moved.setPixel((x + by.x + w) % w, (y + by.y + h) % h, picture.pixel(x, y));
    return moved;
}

} // namespace dovtesting
