/*
 * Pins down how a picture becomes screen pixels: a gamma table of 256 entries is built first, then
 * toScreen maps the channels through it into a ScreenPicture, turned by half a round if asked. The
 * same ScreenPicture goes through several calls, so a later call has to replace what an earlier
 * one left.
 */
#include "platform/opdesk/picture.hpp"

#include <gtest/gtest.h>

namespace opdesk {
namespace {

TEST(GammaTable, BrightensMidGreyAndKeepsTheEnds) {
    const GammaTable table = gammaTable(1.8);
    // 255 x (128/255)^(1/1.8) is about 173.9, which rounds to 174.
    EXPECT_EQ(table[128], 174);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 255);
    for (int in = 1; in < 256; ++in)
        EXPECT_LE(table[in - 1], table[in]);
}

TEST(GammaTable, AGammaNotAboveZeroChangesNothing) {
    // NaN is in the list because it compares false with everything, so a plain `gamma <= 0` would
    // let it through.
    for (const double gamma : {0.0, -1.0, std::nan("")}) {
        const GammaTable table = gammaTable(gamma);
        for (int in = 0; in < 256; ++in)
            ASSERT_EQ(table[in], in) << gamma;
    }
}

TEST(ToScreen, GivesRedGreenBlueAndTurnsByHalfARound) {
    vorn::image picture(vorn::ImageKind::Bgr, 2, 2);
    picture.setPixel(0, 0, vorn::rgb(10, 20, 30));
    picture.setPixel(1, 1, vorn::rgb(200, 100, 50));
    ScreenPicture shown;
    const GammaTable plain = gammaTable(0);
    toScreen(picture, plain, false, shown);
    EXPECT_EQ(shown.width, 2);
    EXPECT_EQ(shown.rgb(0, 0), (std::array<std::uint8_t, 3>{10, 20, 30}));
    EXPECT_EQ(shown.pixels[0], 0x0a141eu) << "as cairo takes it";
    toScreen(picture, plain, true, shown);
    EXPECT_EQ(shown.rgb(0, 0), (std::array<std::uint8_t, 3>{200, 100, 50}));
    EXPECT_EQ(shown.rgb(1, 1), (std::array<std::uint8_t, 3>{10, 20, 30}));
    EXPECT_EQ(pictureAt({0, 0}, {2, 2}, true), (vorn::Lpnt{1, 1}));
}

TEST(ToScreen, GreyPicturesGiveThreeEqualChannelsThroughTheTable) {
    vorn::image picture(vorn::ImageKind::Grey, 3, 1, std::vector<std::uint8_t>{0, 128, 255});
    ScreenPicture shown;
    toScreen(picture, gammaTable(1.8), false, shown);
    EXPECT_EQ(shown.pixels, (std::vector<std::uint32_t>{0, 0xaeaeae, 0xffffff}));
    // The empty picture has to clear the three pixels left by the call before.
    toScreen(vorn::image(), gammaTable(1.8), true, shown);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(shown.pixels.empty());
}

} // namespace
} // namespace opdesk
