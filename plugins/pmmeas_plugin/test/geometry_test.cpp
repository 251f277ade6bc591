#include "plugins/pmmeas_plugin/geometry/cotransf.hpp"
#include "plugins/pmmeas_plugin/operators/regimgdscr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pmmeas {
namespace {

using vorn::Dpnt;

// A transform of the kind that the fit yields: turned by `angle`, scaled by `scale`, moved by `shift`.
Dpnt similar(Dpnt p, double angle, double scale, Dpnt shift) {
    const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    return {c * p.x - s * p.y + shift.x, s * p.x + c * p.y + shift.y};
}

TEST(Transform, FitsTurnedScaledAndMovedPointsExactly) {
    const std::vector<Dpnt> pattern{{0, 0}, {3000, 0}, {0, 2000}, {2500, 1700}};
    std::vector<Dpnt> image;
    for (Dpnt p : pattern)
        image.push_back(similar(p, 0.0174533, 0.01, {376, 286}));
    cotransf t;
    EXPECT_NEAR(t.config(1, pattern, {1, 1}, image, {1, 1}), 0.01, 1e-15);
    for (size_t i = 0; i < pattern.size(); ++i) {
        EXPECT_NEAR(t.exec(pattern[i]).x, image[i].x, 1e-9);
        EXPECT_NEAR(t.exec(pattern[i]).y, image[i].y, 1e-9);
    }
    const auto back = t.inverse();
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->exec(image[3]).x, 2500, 1e-7);
    EXPECT_NEAR(back->exec(image[3]).y, 1700, 1e-7);
}

TEST(Transform, TakesThePixelAspectOfEachSide) {
    // Pixels twice as wide as high: the image x of a point is half what a square pixel would give. The scale is
    // that between the two sets once each is normalised to an aspect product of 1.
    const std::vector<Dpnt> pattern{{0, 0}, {1000, 0}, {0, 1000}};
    const std::vector<Dpnt> image{{0, 0}, {5, 0}, {0, 10}};
    cotransf t;
    const double scale = t.config(1, pattern, {1, 1}, image, {2, 1});
    EXPECT_NEAR(scale, 0.01 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(t.exec({1000, 1000}).x, 5, 1e-12);
    EXPECT_NEAR(t.exec({1000, 1000}).y, 10, 1e-12);
}

TEST(Transform, RefusesWhatCannotBeFitted) {
    const cotransf before{2, 0, 0, 2, {1, 1}, {3, 3}};
    const std::vector<Dpnt> a{{1, 1}, {2, 2}}, b{{5, 5}, {6, 7}};

    cotransf zeroScale = before;
    EXPECT_EQ(zeroScale.config(1, a, {0, 1}, b, {1, 1}), 0);
    EXPECT_EQ(zeroScale, before);

    // Points that do not spread leave the matrix but take the new origins.
    const std::vector<Dpnt> same{{4, 4}, {4, 4}};
    cotransf flat = before;
    EXPECT_EQ(flat.config(1, same, {1, 1}, b, {1, 1}), 0);
    EXPECT_EQ(flat.m00, 2);
    EXPECT_EQ(flat.fromOrigin, (Dpnt{4, 4}));
    EXPECT_EQ(flat.toOrigin, (Dpnt{5.5, 6}));

    cotransf none = before;
    EXPECT_EQ(none.config(1, {}, {1, 1}, {}, {1, 1}), 0);
    EXPECT_TRUE(std::isnan(none.fromOrigin.x));

    EXPECT_FALSE((cotransf{1, 2, 2, 4}.inverse()));
}

TEST(MarkDescriptor, DerivesTheWindowsAndTheAreaFromSizeZoomAndAspect) {
    regimgdscr d;
    EXPECT_EQ(d.outerWin(), (vorn::Lrect{0, 0, 1, 1}));
    ASSERT_EQ(d.set_rmsize(1000), 0);                       // µm
    ASSERT_EQ(d.set_zoom(0.01), 0);                         // 10 pixels per mm
    EXPECT_EQ(d.outerWin(), (vorn::Lrect{-9, -9, 10, 10})); // round(0.5 * 1.7 * 10) = 9
    EXPECT_EQ(d.innerWin(), (vorn::Lrect{-2, -2, 3, 3}));   // round(1.65)
    EXPECT_EQ(d.nomArea(), 78);                             // trunc(25 * 3.14)

    ASSERT_EQ(d.set_pixratio(2, 0.5), 0); // normalised to 2 and 0.5 already
    EXPECT_EQ(d.outerWin(), (vorn::Lrect{-17, -4, 18, 5}));
    EXPECT_DOUBLE_EQ(d.pixRatioX() * d.pixRatioY(), 1);
    ASSERT_EQ(d.set_pixratio(4, 1), 0); // the same aspect
    EXPECT_EQ(d.outerWin(), (vorn::Lrect{-17, -4, 18, 5}));

    EXPECT_EQ(d.set_rmsize(-1), -1);
    EXPECT_EQ(d.set_zoom(0), -1);
    EXPECT_EQ(d.set_pixratio(1, 0), -1);
    EXPECT_EQ(d.rmSize(), 1000);
    EXPECT_EQ(d.zoom(), 0.01);
    EXPECT_EQ(d.nomArea(), 78);
}

} // namespace
} // namespace pmmeas
