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
        for (uint32_t x = 0; x <= UINT16_MAX; ++x)
            ASSERT_EQ(divide(uint16_t(x)), x / divisor) << x << " / " << divisor;
    }
}

/// The rounded window mean with edge pixels repeated, one pixel at a time.
template <class View>
int plainMean(const View& view, int x, int y, int c, int rx, int ry) {
    int sum = 0;
    for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx)
            sum += view(std::clamp(x + dx, 0, int(view.width()) - 1), std::clamp(y + dy, 0, int(view.height()) - 1))[c];
    const int count = (2 * rx + 1) * (2 * ry + 1);
    return (sum + count / 2) / count;
}

TEST(BoxSums, MeansEqualThePlainSumsForSmallAndLargeWindowsAndParts) {
    const RandomBgr colour(23, 17, 1);
    const RandomGray grey(23, 17, 2);
    struct Case {
        int rx, ry;
        pixkit::Area area;
    };
    // (8, 8) needs the wide sums; areas at the edges and inside take the window from around them.
    const Case cases[] = {{0, 0, {0, 0, 23, 17}}, {1, 1, {0, 0, 23, 17}},    {2, 1, {3, 4, 20, 9}},
                          {8, 8, {0, 0, 23, 17}}, {12, 0, {22, 16, 23, 17}}, {1, 30, {5, 0, 6, 17}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rx << " x " << c.ry);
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
    EXPECT_THROW(pixkit::box_mean(grey.view, {0, 0, 4, 4}, {1, 1}, boost::gil::view(wrong)), std::invalid_argument);
    EXPECT_THROW(pixkit::box_mean(grey.view, {20, 0, 24, 3}, {1, 1}, boost::gil::view(wrong)), std::invalid_argument);
}

TEST(Halve, AveragesEachBlockRoundedHalfUpOnEveryInstructionSet) {
    const RandomBgr colour(2 * 37, 6, 3);
    const RandomGray grey(2 * 37, 6, 4);
    pixkit::testing::forEachInstructionSet([&] {
        pixkit::bgr8_image_t colourOut(37, 3);
        pixkit::gray8_image_t greyOut(37, 3);
        pixkit::halve(colour.view, boost::gil::view(colourOut));
        pixkit::halve(grey.view, boost::gil::view(greyOut));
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

TEST(Correlate, AgreesWithTheDefinitionInsideAndAtTheEdges) {
    const RandomBgr picture(30, 24, 5);
    const auto templ = boost::gil::subimage_view(picture.view, 10, 8, 7, 5);
    // Centred on (13, 10), the template is the picture itself.
    const std::vector<float> map = pixkit::correlate(picture.view, templ, {0, 0, 30, 24});
    EXPECT_NEAR(map[10 * 30 + 13], 1.0, 1e-5);
    for (const auto& [x, y] : {std::pair{13, 10}, {0, 0}, {29, 23}, {2, 12}, {15, 1}, {20, 11}}) {
        const int x0 = x - 3, y0 = y - 2;
        double n = 0, mt[3] = {}, mi[3] = {};
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 7; ++i)
                if (x0 + i >= 0 && x0 + i < 30 && y0 + j >= 0 && y0 + j < 24) {
                    ++n;
                    for (int c = 0; c < 3; ++c) {
                        mt[c] += templ(i, j)[c];
                        mi[c] += picture.view(x0 + i, y0 + j)[c];
                    }
                }
        double p = 0, st = 0, si = 0;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 7; ++i)
                if (x0 + i >= 0 && x0 + i < 30 && y0 + j >= 0 && y0 + j < 24)
                    for (int c = 0; c < 3; ++c) {
                        const double t = templ(i, j)[c] - mt[c] / n, v = picture.view(x0 + i, y0 + j)[c] - mi[c] / n;
                        p += t * v;
                        st += t * t;
                        si += v * v;
                    }
        EXPECT_NEAR(map[y * 30 + x], p / std::sqrt(st * si), 1e-4) << x << ", " << y;
    }
}

} // namespace
