/*
 * Tests the conversions between framework images and views, then the fitting of sizes into bounds.
 * Expected pixels come from the source view or from a second image built with the same arguments,
 * and the fits are checked against a table of exact results.
 */
#include "platform/pixkit/testing/images.hpp"
#include "zel/src/pixkit/img_convert.hpp"
#include "zel/src/pixkit/img_tools.hpp"
#include "zel/src/tools/testing/log_capture.hpp"
#include "zel/src/tools/zel_exception.hpp"

namespace zel::pixkit {
namespace {

namespace gil = boost::gil;
using namespace ::pixkit::testing;

TEST(Convert, CopiesByChannelNameAndBack) {
    RandomImage<gil::rgb8_image_t> rgb(5, 3, 1);
    vorn::image image;
    copy_and_convert_to_vorn_bgrImage(rgb.view, image);
    EXPECT_EQ(image.pixel(4, 2), vorn::rgb(rgb.view(4, 2)[0], rgb.view(4, 2)[1], rgb.view(4, 2)[2]));

    RandomBgr back(5, 3, 2);
    copy_and_convert_from_vorn_bgrImage(image, back.view);
    // One view holds red first and the other blue first, so channel 0 of the copy is compared with
    // channel 2 of the source.
    EXPECT_TRUE(hasValues(back.view, [&](int x, int y, int c) { return rgb.view(x, y)[2 - c]; }));
}

TEST(Convert, WritingThroughAViewLeavesCopiesOfTheImageAlone) {
    vorn::image image(vorn::ImageKind::Grey, 2, 2);
    const vorn::image copy = image;
    gil::grayView(image)(1, 1) = 9;
    // Byte 3 is pixel (1, 1), as 1 * 2 + 1 = 3 in rows of two gray pixels.
    EXPECT_EQ(image.bytes()[3], 9);
    EXPECT_EQ(copy.bytes()[3], 0);
}

TEST(Convert, RefusesAnotherKindOrSizeButNotAnEmptyImage) {
    RandomGray gray(4, 3, 1);
    const vorn::image colour(vorn::ImageKind::Bgr, 4, 3);
    EXPECT_THROW(copy_and_convert_from_vorn_bwImage(colour, gray.view), ZelException);
    // 3 x 4 has as many pixels as 4 x 3, so only a comparison of both sides can refuse it.
    EXPECT_THROW(copy_and_convert_from_vorn_bwImage({vorn::ImageKind::Grey, 3, 4}, gray.view), ZelException);
    // Kind and size are both wrong here, yet nothing is thrown because the image has no pixels.
    copy_and_convert_from_vorn_bwImage({vorn::ImageKind::Bgr, 0, 3}, gray.view);
    EXPECT_TRUE(samePixels(gray.view, RandomGray(4, 3, 1).view));
}

TEST(Convert, FalseColoursAreTheLowBytesOfTheLabel) {
    // Every byte of the label differs, so a swapped or shifted channel shows; the top byte, 4,
    // must give way to the opaque 255.
    gil::gray32_image_t labels(1, 1, gil::gray32_pixel_t(0x04030201));
    gil::rgba8_image_t rgba(1, 1);
    gil::bgra8_image_t bgra(1, 1);
    convert_gray32_to_rgba8(view(labels), view(rgba));
    convert_gray32_to_bgra8(view(labels), view(bgra));
    EXPECT_TRUE(hasValues(view(rgba), [](int, int, int c) { return c == 3 ? 255 : c + 1; }));
    EXPECT_TRUE(samePixels(view(bgra), view(rgba)));
}

TEST(AspectFit, KeepsTheShapeWithinTheBounds) {
    zel::testing::LogCapture log;
    using vorn::Dpnt;
    const struct {
        double (*fit)(Dpnt, Dpnt*);
        Dpnt size, fitted;
        double scale;
    } cases[] = {
        {max_fit_aspect, {8, 2}, {100, 25}, 12.5},     {max_fit_aspect, {4, 4}, {50, 50}, 12.5},
        {max_fit_aspect, {0, 10}, {0, 10}, 1},         {scale_fit_aspect, {40, 20}, {40, 20}, 1},
        {scale_fit_aspect, {200, 50}, {100, 25}, 0.5},
    };
    for (auto [fit, size, fitted, scale] : cases) {
        // 8 x 2 is wider in shape than 100 x 50 (4 against 2), so the width decides: 100 / 8 =
        // 12.5 and 2 * 12.5 = 25. For 4 x 4 the height decides, with 50 / 4 = 12.5. These factors
        // are exact in binary, which allows comparison without a tolerance.
        EXPECT_EQ(fit({100, 50}, &size), scale);
        EXPECT_EQ(size, fitted);
    }
    EXPECT_TRUE(log.contains("scale_fit_aspect((100, 50), (200,50) returns (100, 25) scale=0.5"));

    // 3 / 2 exceeds 10 / 7, so the width becomes 10 and the height 2 * 10 / 3 = 6.67, cut to 6.
    gil::point<int32_t> whole(3, 2);
    max_fit_aspect({10, 7}, &whole);
    EXPECT_EQ(whole, gil::point<int32_t>(10, 6));
}

} // namespace
} // namespace zel::pixkit
