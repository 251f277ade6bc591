/*
 * Checks the texture operators for three channels and for one on flat, noisy and partly saturated
 * pictures. An operator is configured with a window and a threshold, run by textureOf, and then
 * asked for its maximum, which belongs to the picture it has just filtered.
 */
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/dov_plugin/engine/texture_op.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace vorn;

image noise(ImageKind kind, int32_t width, int32_t height, uint32_t seed = 7) {
    image picture(kind, width, height);
    std::mt19937 random(seed);
    for (uint8_t& byte : picture.writableBytes())
        byte = uint8_t(random() % 256);
    return picture;
}

// The operator is taken by reference so that the caller can read its maximum after the run.
image textureOf(auto& op, const image& picture) {
    image map;
    EXPECT_GE(image_filter(op, picture, {}, map), 0);
    return map;
}

TEST(Texture, AFlatPictureHasNone) {
    for (const ImageKind kind : {ImageKind::Bgr, ImageKind::Grey}) {
        image flat(kind, 40, 30);
        fillPixels(flat, flat.rect(), rgb(90, 90, 90));
        rgbdovgripop rgb;
        bwdovgripop bw;
        rgb.config(3, 3, 0.0);
        bw.config(3, 3, 0.0);
        const image map = kind == ImageKind::Bgr ? textureOf(rgb, flat) : textureOf(bw, flat);
        // Just one of the two operators runs per kind; the idle one must report 0 as well for the
        // sum to hold.
        EXPECT_EQ(rgb.maximum() + bw.maximum(), 0.0);
        EXPECT_TRUE(std::ranges::all_of(map.bytes(), [](uint8_t v) { return v == 0; }));
    }
}

TEST(Texture, PeaksAt255WhereTheStructureIsAndScoresNothingWhereSaturated) {
    image picture = noise(ImageKind::Bgr, 60, 40);
    // The left half saturates in every channel, with a textured neighbourhood all around.
    fillPixels(picture, Lrect{10, 10, 25, 30}, rgb(255, 255, 255));
    rgbdovgripop op;
    ASSERT_EQ(op.config(2, 2, 0.0), 0);
    const image map = textureOf(op, picture);
    EXPECT_GT(op.maximum(), 0.0);
    EXPECT_EQ(*std::ranges::max_element(map.bytes()), 255);
    // These pixels lie 2 inside the white square, so a window reaching 2 pixels sees nothing but
    // white: x = 22 looks as far as 24, the last white column.
    for (int32_t y = 12; y < 28; ++y)
        for (int32_t x = 12; x < 23; ++x)
            EXPECT_EQ(map.pixel(x, y).red, 0) << x << ", " << y;
}

TEST(Texture, OneAndThreeChannelsAgreeOnAGreyPicture) {
    const image grey = noise(ImageKind::Grey, 50, 40);
    const image colour = convert(grey, ImageKind::Bgr);
    rgbdovgripop rgb;
    bwdovgripop bw;
    rgb.config(4, 2, 0.0);
    bw.config(4, 2, 0.0);
    EXPECT_EQ(textureOf(rgb, colour), textureOf(bw, grey));
    // The maps agree although the maxima differ by a factor of about 5.196, because each map is
    // scaled to its own maximum.
    EXPECT_NEAR(rgb.maximum(), 3.0 * std::sqrt(3.0) * bw.maximum(), 1e-6 * rgb.maximum());
}

TEST(Texture, TheThresholdRemovesLowValuesAndIsRefusedOutsideZeroToOne) {
    const image picture = noise(ImageKind::Bgr, 50, 40);
    rgbdovgripop all, half, none;
    all.config(3, 3, 0.0);
    half.config(3, 3, 0.5);
    none.config(3, 3, 1.0);
    const image everything = textureOf(all, picture);
    const image upper = textureOf(half, picture);
    // A threshold of 0.5 becomes 128 and the comparison is strict, so 128 is removed and 129
    // stays.
    for (size_t i = 0; i < everything.bytes().size(); ++i)
        EXPECT_EQ(upper.bytes()[i], everything.bytes()[i] > 128 ? everything.bytes()[i] : 0);
    EXPECT_TRUE(std::ranges::all_of(textureOf(none, picture).bytes(), [](uint8_t v) { return v == 0; }));
    // NaN compares false with any bound, so it needs refusing too. A refused call keeps the
    // earlier threshold of 128.
    for (const double x : {-0.1, 1.01, std::nan("")}) {
        EXPECT_EQ(half.config(1, 1, x), -1);
        EXPECT_EQ(half.threshold(), 128);
    }
}

} // namespace
