/*
 * Draws coloured marks on noisy bright paper and checks which of them the measurement accepts and
 * where it puts their centre. The fixture sets the nominal mark size and the paper once; a test
 * then adds its ellipses and calls exec with a start point. An outcome that holds a value means
 * that the measurement ran; whether it took the mark is told by the accepted flag.
 */
#include "plugins/pmmeas_plugin/operators/regimgmeas.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pmmeas {
namespace {

using vorn::image;

struct MarkMeasure : ::testing::Test {
    regimgdscr descriptor;
    regimgmeas measure;
    image picture;
    const vorn::rgb24 markColour = vorn::rgb(200, 30, 40);
    const std::array<double, 3> candidateColour{200, 30, 40}; // red, green, blue

    void SetUp() override {
        descriptor.set_rmsize(1000); // µm
        descriptor.set_zoom(0.01);   // 10 pixels per mm: a 10-pixel mark
        picture = image(vorn::ImageKind::Bgr, 100, 80);
        // The fixed seed repeats the noise from run to run; with at most 5 either way the paper
        // stays between 215 and 235, so no byte wraps.
        std::mt19937 random(5);
        std::uniform_int_distribution<int> noise(-5, 5);
        for (int32_t y = 0; y < picture.height(); ++y)
            for (auto& p : picture.writableColourRow(y))
                p = {uint8_t(220 + noise(random)), uint8_t(225 + noise(random)), uint8_t(230 + noise(random))};
    }

    // The border counts as inside, tested at whole coordinates: radius 5 about 40 takes pixels 35
    // to 45, eleven across.
    void ellipse(double cx, double cy, double rx, double ry) {
        for (int32_t y = 0; y < picture.height(); ++y)
            for (int32_t x = 0; x < picture.width(); ++x)
                if ((x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1)
                    picture.setPixel(x, y, markColour);
    }
};

TEST_F(MarkMeasure, FindsTheCentreOfARoundMarkFromANearbyStart) {
    ellipse(40, 30, 5, 5); // pixels stand for their centres: the mark's centre is (40.5, 30.5)
    for (bool noiseFilter : {false, true}) {
        measure.setNoiseFilter(noiseFilter);
        const auto outcome = measure.exec(picture, nullptr, candidateColour, descriptor, {41.2, 29.4});
        ASSERT_TRUE(outcome);
        ASSERT_TRUE(outcome->accepted) << noiseFilter;
        EXPECT_NEAR(outcome->position.x, 40.5, 0.05) << noiseFilter;
        EXPECT_NEAR(outcome->position.y, 30.5, 0.05) << noiseFilter;
    }
}

TEST_F(MarkMeasure, RejectsAnOvalAMarkTooLargeAndAnEmptyPlace) {
    ellipse(25, 25, 7, 3.5);
    ellipse(70, 40, 30, 30);
    image diagnosis(vorn::ImageKind::Grey, picture.width(), picture.height());
    for (vorn::Dpnt start : {vorn::Dpnt{25, 25}, vorn::Dpnt{70, 40}, vorn::Dpnt{10, 70}}) {
        const auto outcome = measure.exec(picture, &diagnosis, candidateColour, descriptor, start);
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->accepted) << start.x;
    }
    // The diagnosis shows the binary windows where no blob was found, at their places: inside the large mark the
    // distance is 0 throughout, which binarises to white.
    EXPECT_EQ(diagnosis.pixel(70, 40).red, 255);
    // The descriptor's outer window is (-9, -9, 10, 10), so about (70, 40) it spans x 61 to 79 and
    // y 31 to 49: this pixel is its first corner, and (60, 40) lies one column outside.
    EXPECT_EQ(diagnosis.pixel(61, 31).red, 255);
    EXPECT_EQ(diagnosis.pixel(60, 40).red, 0) << "outside the windows nothing is drawn";
    EXPECT_EQ(diagnosis.pixel(0, 0).red, 0);
}

} // namespace
} // namespace pmmeas
