#include "platform/vorn/loop/loop.hpp"
#include "plugins/pmmeas_plugin/operators/rmarkfilt.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pmmeas {
namespace {

using namespace std::chrono_literals;
using vorn::image;
using vorn::ImageKind;
using vorn::Lrect;

image noisy(int32_t width, int32_t height, vorn::rgb24 colour, int amplitude, uint32_t seed = 1) {
    image picture(ImageKind::Bgr, width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-amplitude, amplitude);
    for (int32_t y = 0; y < height; ++y)
        for (auto& p : picture.writableColourRow(y))
            p = {uint8_t(std::clamp(colour.blue + noise(random), 0, 255)),
                 uint8_t(std::clamp(colour.green + noise(random), 0, 255)),
                 uint8_t(std::clamp(colour.red + noise(random), 0, 255))};
    return picture;
}

void disk(image& picture, double cx, double cy, double diameter, vorn::rgb24 colour) {
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= diameter * diameter / 4)
                picture.setPixel(x, y, colour);
}

/// Every probe read on its own and clamped into the area.
image plainResponse(const image& picture, const Lrect& area, const RingProbes& probes, double threshold) {
    image out(ImageKind::Grey, area.width(), area.height());
    for (int32_t y = area.y0; y < area.y1; ++y) {
        for (int32_t x = area.x0; x < area.x1; ++x) {
            const vorn::rgb24 c = picture.pixel(x, y);
            int32_t sums[2] = {0, 0}, squares = 0;
            for (size_t i = 0; i < 16; ++i) {
                const vorn::rgb24 p = picture.pixel(std::clamp(x + probes.offsets[i].x, area.x0, area.x1 - 1),
                                                    std::clamp(y + probes.offsets[i].y, area.y0, area.y1 - 1));
                const int32_t d =
                    std::max({std::abs(p.blue - c.blue), std::abs(p.green - c.green), std::abs(p.red - c.red)});
                sums[i / 8] += d;
                squares += d * d;
            }
            out.writableRow(y - area.y0)[size_t(x - area.x0)] = ring_response(sums[0], sums[1], squares, threshold);
        }
    }
    return out;
}

struct RingFilter : ::testing::Test {
    int doneCalls = 0;
    rmarkfilt filter{[this] { ++doneCalls; }};

    void SetUp() override {
        ASSERT_EQ(filter.config(0.5, 0.2, 0.2, 0.5, 20), 0);
        ASSERT_EQ(filter.adjust(10), 0);
    }

    std::vector<rmarkimg> scan(const image& picture, std::optional<Lrect> area, image& response) {
        EXPECT_EQ(vorn::image_filter(filter, picture, area, response), 0);
        EXPECT_EQ(doneCalls, 0) << "the scan runs in later events";
        EXPECT_TRUE(vorn::loop().runUntil([this] { return doneCalls > 0; }, 5s));
        EXPECT_EQ(doneCalls, 1);
        std::vector<rmarkimg> found;
        EXPECT_EQ(filter.getresult(found), 0);
        return found;
    }
};

TEST_F(RingFilter, FindsEachRoundMarkOnceAtItsCentre) {
    image picture = noisy(120, 90, vorn::rgb(230, 225, 220), 0);
    disk(picture, 30, 40, 10, vorn::rgb(200, 30, 40));
    disk(picture, 80.5, 60, 10, vorn::rgb(20, 60, 190));
    image response;
    const auto found = scan(picture, {}, response);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0].imagePos.x, 30, 0.5);
    EXPECT_NEAR(found[0].imagePos.y, 40, 0.5);
    EXPECT_NEAR(found[1].imagePos.x, 80.5, 0.5);
    EXPECT_NEAR(found[1].imagePos.y, 60, 0.5);
    EXPECT_NEAR(found[0].colour[0], 200, 8) << "the mean colour is red, green, blue";
    EXPECT_NEAR(found[1].colour[2], 190, 8);
    EXPECT_EQ(response.pixel(30, 40).red, 255) << "a mark on a differing ring answers fully at its centre";
}

TEST_F(RingFilter, AnswersNothingOnAUniformArea) {
    image picture = noisy(60, 40, vorn::rgb(100, 100, 100), 0);
    image response;
    EXPECT_TRUE(scan(picture, {}, response).empty());
    for (uint8_t b : response.bytes())
        ASSERT_EQ(b, 0);
}

TEST_F(RingFilter, MergesMarksCloserThanTheCaptureDistance) {
    image close = noisy(80, 60, vorn::rgb(230, 230, 230), 0);
    disk(close, 30, 30, 10, vorn::rgb(40, 40, 40));
    disk(close, 34, 30, 10, vorn::rgb(40, 40, 40)); // 4 pixels apart, capture is 5
    image response;
    EXPECT_EQ(scan(close, {}, response).size(), 1u);
}

TEST_F(RingFilter, ReadsTheSameAsEveryProbeClampedIntoTheArea) {
    // Marks on the area's edges make the clamped border matter; the area is not the whole image.
    image picture = noisy(64, 48, vorn::rgb(180, 170, 160), 40, 7);
    disk(picture, 4, 3, 10, vorn::rgb(10, 20, 30));
    disk(picture, 58, 44, 10, vorn::rgb(10, 20, 30));
    const Lrect area{3, 2, 61, 46};
    image response;
    scan(picture, area, response);
    EXPECT_EQ(response, plainResponse(picture, area, RingProbes(10, 0.2, 0.2), 0.5));
}

TEST_F(RingFilter, RefusesASecondScanAndStopsSilentlyOnCancel) {
    image picture = noisy(60, 100, vorn::rgb(100, 100, 100), 10);
    image response;
    ASSERT_EQ(vorn::image_filter(filter, picture, {}, response), 0);
    EXPECT_TRUE(filter.busy());
    image other;
    EXPECT_EQ(vorn::image_filter(filter, picture, {}, other), -1);
    filter.cancel();
    EXPECT_FALSE(filter.busy());
    vorn::loop().runUntil([] { return false; }, 50ms);
    EXPECT_EQ(doneCalls, 0);

    EXPECT_EQ(filter.config(1.1, 0.2, 0.2, 0.5, 20), -1);
    EXPECT_EQ(filter.config(0.5, -0.1, 0.2, 0.5, 20), -1);
    EXPECT_EQ(filter.config(0.5, 0.2, 0.2, 0.5, 0), -1);
    EXPECT_EQ(filter.adjust(-1), -1);
    EXPECT_EQ(filter.capture(), 5) << "refusals change nothing";
    image grey(ImageKind::Grey, 10, 10);
    EXPECT_EQ(vorn::image_filter(filter, grey, {}, response), -1);
}

} // namespace
} // namespace pmmeas
