// Camera pictures of print marks for the tests: a noisy substrate with round register marks and impression patches
// drawn where a pattern places them, turned and scaled like a camera would see them.
#pragma once

#include "platform/vorn/values/image.hpp"

#include <cmath>
#include <random>

namespace test {

struct MarkPicture {
    vorn::image picture;
    double pixelsPerUm = 0.01;   ///< 10 pixels per mm
    double angle = 0;            ///< radians
    vorn::Dpnt origin{200, 200}; ///< where the pattern's (0, 0) lies, in pixels

    MarkPicture(int32_t width, int32_t height, vorn::rgb24 substrate, int noise, uint32_t seed = 11)
        : picture(vorn::ImageKind::Bgr, width, height) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> spread(-noise, noise);
        auto channel = [&](uint8_t v) { return uint8_t(std::clamp(v + spread(random), 0, 255)); };
        for (int32_t y = 0; y < height; ++y)
            for (auto& p : picture.writableColourRow(y))
                p = {channel(substrate.blue), channel(substrate.green), channel(substrate.red)};
    }

    /// In pixels.
    vorn::Dpnt toImage(vorn::Dpnt um) const {
        const double c = std::cos(angle) * pixelsPerUm, s = std::sin(angle) * pixelsPerUm;
        return {origin.x + c * um.x - s * um.y, origin.y + s * um.x + c * um.y};
    }

    /// A round mark of `diameter` µm, its pixels standing for their centres.
    void mark(vorn::Dpnt um, double diameter, vorn::rgb24 colour) {
        const vorn::Dpnt c = toImage(um);
        const double r = diameter * pixelsPerUm / 2;
        for (int32_t y = int32_t(c.y - r - 1); y <= int32_t(c.y + r + 1); ++y)
            for (int32_t x = int32_t(c.x - r - 1); x <= int32_t(c.x + r + 1); ++x)
                if ((x + 0.5 - c.x) * (x + 0.5 - c.x) + (y + 0.5 - c.y) * (y + 0.5 - c.y) <= r * r)
                    picture.setPixel(x, y, colour);
    }

    /// A square patch of `side` µm in which every `every`-th pixel of a row-shifted raster has the colour: 1 is a
    /// full tone, 2 a 50 % and 4 a 25 % tint.
    void patch(vorn::Dpnt um, double side, vorn::rgb24 colour, int every) {
        const vorn::Dpnt c = toImage(um);
        const int32_t h = int32_t(side * pixelsPerUm / 2);
        for (int32_t y = int32_t(c.y) - h; y < int32_t(c.y) + h; ++y)
            for (int32_t x = int32_t(c.x) - h; x < int32_t(c.x) + h; ++x)
                if ((x + (every == 4 ? 2 * (y % 2) : y)) % every == 0)
                    picture.setPixel(x, y, colour);
    }
};

} // namespace test
