#include "plugins/pmmeas_plugin/sensor/preset_geometry.hpp"

#include <gtest/gtest.h>

namespace pmmeas {
namespace {

const CameraRanges ranges{.x = {0, 200}, .y = {0, 100}, .zoom = {1, 4}, .iris = {0, 10}};

TEST(PresetGeometry, CentresTheWindowAndZoomsUntilItAndItsMarginFillTheView) {
    const CameraPlace place = preset_compute({10, 20, 50, 35}, {5, 5}, {100, 75}, ranges, 3);
    EXPECT_EQ(place.x, 30);
    EXPECT_EQ(place.y, 27.5);
    EXPECT_EQ(place.zoom, 2); // 100 / 50 across, 75 / 25 along: the smaller
    EXPECT_EQ(place.viewSize, (vorn::Dpnt{50, 37.5}));
    EXPECT_EQ(place.iris, 3);
}

TEST(PresetGeometry, ClampsToTheRangesAndWrapsAlongTheWeb) {
    struct Case {
        vorn::Drect window;
        double x, y, zoom;
    };
    const Case cases[] = {
        {{190, 120, 230, 130}, 200, 25, 2.5}, // across: clamped; along: 125 wraps to 25
        {{10, -40, 20, -30}, 15, 65, 4},      // along: -35 wraps to 65; the zoom is clamped to 4
        {{0, 10, 400, 20}, 200, 15, 1},       // a window wider than the view at zoom 1
        {{10, 250, 10, 250}, 10, 50, 4},      // no extent, no margin: the largest zoom
    };
    for (const Case& c : cases) {
        const CameraPlace place = preset_compute(c.window, {}, {100, 75}, ranges, 20);
        EXPECT_EQ(place.x, c.x) << c.window.x0;
        EXPECT_EQ(place.y, c.y) << c.window.y0;
        EXPECT_EQ(place.zoom, c.zoom) << c.window.x0;
        EXPECT_EQ(place.iris, 10);
    }
    EXPECT_EQ((AxisRange{5, 5}.wrap(12)), 5) << "a range without length";
}

} // namespace
} // namespace pmmeas
