/*
 * Compares box means, halved images and correlation maps with slow versions that follow the
 * definitions pixel by pixel, on random colour and gray pictures. The integer results must match
 * exactly, while the correlations may differ by a small tolerance. The plain versions are
 * templates over the view, so the same code gives the expected values for both pixel types.
 */
#include "platform/pixkit/box_sums.hpp"
#include "platform/pixkit/correlation.hpp"
#include "platform/pixkit/halve.hpp"
#include "platform/pixkit/testing/images.hpp"
#include "platform/pixkit/testing/targets.hpp"

#include <gtest/gtest.h>

namespace {

using pixkit::testing::RandomBgr;
using pixkit::testing::RandomGray;

TEST(Divider16, DividesEveryWordExactly) {
    for (const uint16_t divisor : {1, 2, 3, 7, 9, 25, 255, 256, 1000, 65535}) {
        const pixkit::Divider16 divide(divisor);
        // The counter is wider than the words it runs through, since a 16-bit one would wrap to 0
        // after 65535 and never end the loop.
        for (uint32_t x = 0; x <= UINT16_MAX; ++x)
            ASSERT_EQ(divide(uint16_t(x)), x / divisor) << x << " / " << divisor;
    }
}

/// The rounded window mean with edge pixels repeated, one pixel at a time.
template <class View>
int plainMean(const View& view, int x, int y, int c, int rx, int ry) {
    // Clamping the coordinates counts an edge pixel once for every window position beyond it. At x
    // = 0 with rx = 2, column 0 is taken three times.
    int sum = 0;
    for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx)
            sum += view(std::clamp(x + dx, 0, int(view.width()) - 1), std::clamp(y + dy, 0, int(view.height()) - 1))[c];
    const int count = (2 * rx + 1) * (2 * ry + 1);
    // Adding half the count first rounds to the nearest: for nine pixels a sum of 13 gives 17 / 9
    // = 1, and 14 gives 18 / 9 = 2. The count is odd, so there are no ties.
    return (sum + count / 2) / count;
}

TEST(BoxSums, MeansEqualThePlainSumsForSmallAndLargeWindowsAndParts) {
    const RandomBgr colour(23, 17, 1);
    const RandomGray grey(23, 17, 2);
    struct Case {
        // Radii, so a window is 2 * rx + 1 by 2 * ry + 1 pixels. (8, 8) covers 289 pixels, whose
        // sum can reach 73695 and outgrow 16 bits; (12, 0) is wider and (1, 30) higher than the
        // whole picture.
        int rx, ry;
        pixkit::Area area;
    };
    // (8, 8) needs the wide sums; areas at the edges and inside take the window from around them.
    const Case cases[] = {{0, 0, {0, 0, 23, 17}}, {1, 1, {0, 0, 23, 17}},    {2, 1, {3, 4, 20, 9}},
                          {8, 8, {0, 0, 23, 17}}, {12, 0, {22, 16, 23, 17}}, {1, 30, {5, 0, 6, 17}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rx << " x " << c.ry);
        // An area's right and bottom are exclusive. The output has the area's size, so its pixel
        // (x, y) is compared with the mean around (left + x, top + y) of the picture.
        const int width = c.area.right - c.area.left, height = c.area.bottom - c.area.top;
        pixkit::bgr8_image_t colourOut(width, height);
        pixkit::gray8_image_t greyOut(width, height);
        pixkit::box_mean(colour.view, c.area, {c.rx, c.ry}, boost::gil::view(colourOut));
        pixkit::box_mean(grey.view, c.area, {c.rx, c.ry}, boost::gil::view(greyOut));
        EXPECT_TRUE(pixkit::testing::hasValues(boost::gil::view(colourOut), [&](int x, int y, int ch) {
            return plainMean(colour.view, c.area.left + x, c.area.top + y, ch, c.rx, c.ry);
        }));
        EXPECT_TRUE(pixkit::testing::hasValues(boost::gil::view(greyOut), [&](int x, int y, int) {
            return plainMean(grey.view, c.area.left + x, c.area.top + y, 0, c.rx, c.ry);
        }));
    }
    pixkit::gray8_image_t wrong(3, 3);
    // Both areas are four wide for an output three wide, and the second also ends beyond the
    // picture's 23 columns.
    EXPECT_THROW(pixkit::box_mean(grey.view, {0, 0, 4, 4}, {1, 1}, boost::gil::view(wrong)), std::invalid_argument);
    EXPECT_THROW(pixkit::box_mean(grey.view, {20, 0, 24, 3}, {1, 1}, boost::gil::view(wrong)), std::invalid_argument);
}

TEST(Halve, AveragesEachBlockRoundedHalfUpOnEveryInstructionSet) {
    // 37 output pixels are no multiple of a vector's power-of-two lanes, so a rest remains at the
    // end of a row.
    const RandomBgr colour(2 * 37, 6, 3);
    const RandomGray grey(2 * 37, 6, 4);
    pixkit::testing::forEachInstructionSet([&] {
        // New outputs for each run, so that no result of an earlier one can pass for this one's.
        pixkit::bgr8_image_t colourOut(37, 3);
        pixkit::gray8_image_t greyOut(37, 3);
        pixkit::halve(colour.view, boost::gil::view(colourOut));
        pixkit::halve(grey.view, boost::gil::view(greyOut));
        // The 2 added before dividing by 4 rounds a half up: a sum of 6, or 1.5, gives 2, and a
        // sum of 5 gives 1.
        const auto block = [](const auto& view, int x, int y, int c) {
            return (view(2 * x, 2 * y)[c] + view(2 * x + 1, 2 * y)[c] + view(2 * x, 2 * y + 1)[c] +
                    view(2 * x + 1, 2 * y + 1)[c] + 2) /
                   4;
        };
        EXPECT_TRUE(pixkit::testing::hasValues(boost::gil::view(colourOut),
                                               [&](int x, int y, int c) { return block(colour.view, x, y, c); }));
        EXPECT_TRUE(pixkit::testing::hasValues(boost::gil::view(greyOut),
                                               [&](int x, int y, int) { return block(grey.view, x, y, 0); }));
    });
}

/// The correlation of `templ` centred at (x, y) over its pixels inside `picture`, plainly in double precision.
template <class View, class Templ>
double definition(const View& picture, const Templ& templ, int x, int y) {
    // Halving rounds down, so a template 7 wide starts 3 to the left of x, and one 16 wide starts
    // 8 to the left.
    const int x0 = x - int(templ.width()) / 2, y0 = y - int(templ.height()) / 2, channels = picture.num_channels();
    const auto inside = [&](int i, int j) {
        return x0 + i >= 0 && x0 + i < picture.width() && y0 + j >= 0 && y0 + j < picture.height();
    };
    // The means come first, in a pass of their own, and are taken per channel over only those
    // template pixels that fall inside the picture. They therefore change with the position near
    // the edges.
    double n = 0, mt[3] = {}, mi[3] = {};
    for (int j = 0; j < templ.height(); ++j)
        for (int i = 0; i < templ.width(); ++i)
            if (inside(i, j)) {
                ++n;
                for (int c = 0; c < channels; ++c) {
                    mt[c] += templ(i, j)[c];
                    mi[c] += picture(x0 + i, y0 + j)[c];
                }
            }
    // The products and squares of all channels go into the same three sums, so a colour picture
    // yields one coefficient and not one per channel.
    double p = 0, st = 0, si = 0;
    for (int j = 0; j < templ.height(); ++j)
        for (int i = 0; i < templ.width(); ++i)
            if (inside(i, j))
                for (int c = 0; c < channels; ++c) {
                    const double t = templ(i, j)[c] - mt[c] / n, v = picture(x0 + i, y0 + j)[c] - mi[c] / n;
                    p += t * v;
                    st += t * t;
                    si += v * v;
                }
    // Without contrast the quotient would be 0 / 0, so the result is set to 0. That also covers a
    // template wholly outside, where nothing was added and n is 0, and a single pixel inside,
    // which equals its own mean. Equal whole values have an exact mean, so the comparison with 0
    // holds.
    return st == 0 || si == 0 ? 0.0 : p / std::sqrt(st * si);
}

TEST(Correlate, AgreesWithTheDefinitionInsideAndAtTheEdges) {
    const RandomBgr picture(30, 24, 5);
    const auto templ = boost::gil::subimage_view(picture.view, 10, 8, 7, 5);
    // Centred on (13, 10), the template is the picture itself.
    const std::vector<float> map = pixkit::correlate(picture.view, templ, {0, 0, 30, 24});
    EXPECT_NEAR(map[10 * 30 + 13], 1.0, 1e-5);
    // Besides the exact match and an inner point there are two opposite corners, and two points
    // where the template sticks out by one column, at (2, 12), or by one row, at (15, 1).
    for (const auto& [x, y] : {std::pair{13, 10}, {0, 0}, {29, 23}, {2, 12}, {15, 1}, {20, 11}})
        EXPECT_NEAR(map[y * 30 + x], definition(picture.view, templ, x, y), 1e-4) << x << ", " << y;
}

/// Every position of a map that reaches beyond the picture on all sides against the definition.
template <class View, class Templ>
void expectDefinitionEverywhere(const View& picture, const Templ& templ, int margin) {
    // Entry (x, y) of the map belongs to the picture's position (x - margin, y - margin), so the
    // first is at (-margin, -margin). With a margin of 4, a template one pixel wide lies wholly
    // outside at the left, where the definition gives 0.
    const int width = int(picture.width()) + 2 * margin, height = int(picture.height()) + 2 * margin;
    const std::vector<float> map =
        pixkit::correlate(picture, templ, {-margin, -margin, width - margin, height - margin});
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double expected = definition(picture, templ, x - margin, y - margin);
            // Every deviation is counted, but only the first three are printed, so that a broken
            // kernel doesn't flood the log.
            if (std::abs(map[std::size_t(y) * width + x] - expected) > 1e-4 && ++wrong <= 3)
                ADD_FAILURE() << "at " << x - margin << ", " << y - margin << ": " << map[std::size_t(y) * width + x]
                              << " against " << expected;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(Correlate, FollowsTheDefinitionAtEveryPositionOfPicturesOfLittleContrastOnEveryInstructionSet) {
    // Sums in single precision lose most of a template's contrast when its values lie close together.
    struct Case {
        int lowest, highest, templWidth, templHeight;
    };
    // Odd and even sizes are mixed because the centre of an even one lies off the middle, and the
    // template one pixel wide is narrower than a vector.
    for (const Case& c : {Case{228, 229, 15, 13}, Case{228, 232, 16, 12}, Case{0, 255, 9, 10}, Case{3, 4, 1, 5}}) {
        SCOPED_TRACE(::testing::Message() << c.lowest << " to " << c.highest);
        const RandomBgr colour(61, 47, 7, c.lowest, c.highest);
        const RandomGray grey(53, 40, 8, c.lowest, c.highest);
        pixkit::testing::forEachInstructionSet([&] {
            expectDefinitionEverywhere(colour.view,
                                       boost::gil::subimage_view(colour.view, 20, 17, c.templWidth, c.templHeight), 4);
            expectDefinitionEverywhere(grey.view,
                                       boost::gil::subimage_view(grey.view, 30, 9, c.templWidth, c.templHeight), 4);
        });
    }
}

TEST(Correlate, KeepsItsSumsExactForATemplateOfBrightPixelsTooLargeForThirtyTwoBits) {
    // 320 x 320 colour pixels near white give sums of products beyond 2^31 in each vector lane.
    const RandomBgr picture(324, 323, 9, 240, 255);
    // 320 * 320 * 3 is 307200 products of at least 240 * 240 each, over 1.7 * 10^10 in all, if the
    // pixels keep to the range asked for.
    const auto templ = boost::gil::subimage_view(picture.view, 1, 2, 320, 320);
    // The template starts at (1, 2), so it is centred on (161, 162), entry (2, 2) of this 5 x 5
    // map. In the map's first column it sticks out of the picture by one column, and in the last
    // row by one row, so partial overlaps are checked with large sums too.
    const std::vector<float> map = pixkit::correlate(picture.view, templ, {159, 160, 164, 165});
    EXPECT_NEAR(map[2 * 5 + 2], 1.0, 1e-6);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_NEAR(map[std::size_t(y) * 5 + x], definition(picture.view, templ, 159 + x, 160 + y), 1e-4)
                << x << ", " << y;
}

} // namespace
