/*
 * Tests Font with the installed DejaVu Sans, and draw_glyph with a glyph made by hand.
 */
#include "platform/pixkit/text/font.hpp"

#include <gtest/gtest.h>

namespace pixkit {
namespace {

TEST(Font, TakesTheFirstFileThatOpensAndIsSilentWithoutOne) {
    const std::vector<Glyph> glyphs = Font({"/missing.ttf", sansFontFile}).render("AV ", 40);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_NEAR(glyphs[0].height, 29, 1);
    // V moves closer to the A before it, so its kerning is negative.
    EXPECT_LT(glyphs[1].kerning, 0);
    EXPECT_GT(glyphs[2].advance, 0);
    EXPECT_TRUE(Font({"/missing.ttf"}).render("AV", 40).empty());
}

TEST(Font, BlendsAGlyphByItsCoverageAndOnlyInsideTheTarget) {
    const bgr8_pixel_t white(255, 255, 255);
    bgr8_image_t image(3, 3, white);
    const Glyph halfCovered{.coverage = std::vector<uint8_t>(9, 128), .width = 3, .height = 3};
    // The target is the image's centre pixel alone, and the offset of -1 lays the glyph's middle
    // on it.
    draw_glyph(halfCovered, part_of(view(image), 1, 1, 1, 1), -1, -1, {255, 0, 0});
    // Blue stays at (255 * 127 + 255 * 128) / 255 = 255; the others fall to 255 * 127 / 255 = 127.
    EXPECT_TRUE(view(image)(1, 1) == bgr8_pixel_t(255, 127, 127));
    EXPECT_EQ(std::count(view(image).begin(), view(image).end(), white), 8);
}

} // namespace
} // namespace pixkit
