/*
 * Builds repeatable test images from a seeded generator. The constructor paints one oversized web
 * of coloured blocks with a plain patch on it, `grab` cuts a shifted view out of that web, and
 * `window` cuts the inner part out of a grab. Noise pictures share the generator but not the web.
 */
#include "plugins/colmeas_plugin/testing/pictures.hpp"

namespace test {

namespace {

// Spare web on each side, which bounds the shift: `grab(40, 0)` reads columns 80 to 831 of a web
// 832 wide, and a larger shift would leave it.
constexpr int32_t margin = 40;
constexpr int32_t width = 752, height = 572;

/// A small linear congruential generator, so that every run sees the same pictures.
struct Random {
    uint32_t state;
    uint8_t next() {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        return uint8_t(state >> 24);
    }
};

vorn::image crop(const vorn::image& source, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    vorn::image part(vorn::ImageKind::Bgr, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            part.setPixel(x, y, source.pixel(x0 + x, y0 + y));
    return part;
}

} // namespace

Texture::Texture() : web_(vorn::ImageKind::Bgr, width + 2 * margin, height + 2 * margin) {
    Random random{12345};
    constexpr int32_t block = 8;
    for (int32_t by = 0; by < web_.height(); by += block)
        for (int32_t bx = 0; bx < web_.width(); bx += block) {
            const vorn::rgb24 colour{random.next(), random.next(), random.next()};
            for (int32_t y = by; y < std::min(by + block, web_.height()); ++y)
                for (int32_t x = bx; x < std::min(bx + block, web_.width()); ++x)
                    web_.setPixel(x, y, colour);
        }
    // Margin and window inset are added to the patch's place in the reference, giving web pixel
    // (302, 252). In the window of `grab(dx, dy)` the patch therefore starts at (190 - dx, 140 -
    // dy).
    const int32_t left = margin + 72 + 190, top = margin + 72 + 140;
    for (int32_t y = top; y < top + 75; ++y)
        for (int32_t x = left; x < left + 90; ++x)
            web_.setPixel(x, y, patchColour);
}

vorn::image Texture::grab(int32_t dx, int32_t dy) const {
    return crop(web_, margin + dx, margin + dy, width, height);
}

vorn::image Texture::window(const vorn::image& grab) {
    return crop(grab, 72, 72, 608, 428);
}

vorn::image Texture::noise(uint32_t seed) {
    Random random{seed};
    vorn::image picture(vorn::ImageKind::Bgr, width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.setPixel(x, y, {random.next(), random.next(), random.next()});
    return picture;
}

} // namespace test
