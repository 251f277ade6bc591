/*
 * Tests regions and the segmentation that builds them from a label image. Small shapes have
 * features that can be worked out by hand, and random edits are compared with a plain set of
 * pixels that is measured by brute force. Further tests cover sums beyond 32 bits, runs that leave
 * the image and the grouping of runs by label.
 */
#include "platform/pixkit/testing/images.hpp"
#include "zel/src/pixkit/img_segmentation.hpp"
#include "zel/src/tools/testing/log_capture.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <gmock/gmock.h>

namespace zel::pixkit {
namespace {

using namespace ::pixkit;
using namespace ::pixkit::testing;
using ::testing::ElementsAre;
using ::testing::Pair;
using Region = ImgRegion<gray32_view_t, bgr8_view_t>;

Region regionOf(std::initializer_list<ImgRunlength> runs) {
    Region region;
    for (const auto& run : runs)
        region.addSegment(run);
    return region;
}

TEST(Region, SmallShapesHaveTheirKnownFeatures) {
    const Region square = regionOf({{0, 0, 1}, {1, 0, 1}});
    // Pixel (x, y) covers the square from x to x + 1, so the centre of four pixels is their common
    // corner.
    EXPECT_EQ(square.getCenter(), boost::gil::point<double>(1, 1));
    EXPECT_EQ(square.getAnisometry(), 1);
    // Both radii are 1 and the area is 4, which gives pi * 1 * 1 / 4. The structure factor is
    // anisometry times bulkiness minus 1.
    EXPECT_NEAR(square.getBulkiness(), 0.785398, 1e-6);
    EXPECT_NEAR(square.getStructure_factor(), -0.214602, 1e-6);
    // The contour is 2 + 2 + 4 * sqrt(2) = 9.657 long, and 9.657 squared over 4 * pi * 4 is 1.855.
    EXPECT_NEAR(square.getCompactness(), 1.855246, 1e-6);
    EXPECT_EQ(std::tuple(square.getContHori(), square.getContVert(), square.getContDiag()), std::tuple(2, 2, 4));

    const Region bar = regionOf({{0, 0, 2}});
    // The columns lie at -1, 0 and 1 from the centre, so their squares add up to 2, and nothing
    // spreads across the rows. The anisometry is then 0 instead of a division by zero.
    EXPECT_EQ(std::tuple(bar.getIa(), bar.getIb(), bar.getAnisometry()), std::tuple(2, 0, 0));
    EXPECT_NEAR(bar.getEllipse_fit().ra, 1.632993, 1e-6);
    // Rows grow downwards, so a diagonal that falls to the right has a negative angle, -pi / 4.
    EXPECT_NEAR(regionOf({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).getEllipse_fit().phi, -0.785398, 1e-6);

    const Region corner = regionOf({{0, 0, 0}, {1, 0, 1}});
    // The 2 x 2 window that holds all three pixels counts for none of the contour parts; five
    // windows hold a single pixel.
    EXPECT_EQ(std::tuple(corner.getContHori(), corner.getContVert(), corner.getContDiag()), std::tuple(1, 1, 5));
    EXPECT_EQ(corner.getFillfactor(), 0.75);
}

TEST(Region, WithoutSegmentsHasNoContour) {
    const Region empty;
    // Without segments the box is a fixed one, and getBulkiness() gives 0 where calcFeatures()
    // throws.
    EXPECT_EQ(empty.getBbox(), (rectangle<int>{-1, -1, 1, 1}));
    EXPECT_EQ(empty.getBulkiness(), 0);
    EXPECT_THROW(empty.calcFeatures(), std::length_error);
    EXPECT_THROW(empty.getCircle_fit(), ::MethodNotImplemented);
}

TEST(Region, RandomEditsAgreeWithAPixelSet) {
    std::minstd_rand random(1);
    // Edits touch rows 0 to 6 only, so this pixel in row 9 stays and the region never becomes
    // empty, a case in which its features could not be computed. The set holds (x, y), whereas a
    // run starts with its row.
    std::set<std::pair<int, int>> pixels{{0, 9}};
    Region region = regionOf({{9, 0, 0}});
    for (int edit = 0; edit < 400; ++edit) {
        const int row = random() % 7, start = random() % 20, end = start + random() % 5;
        const bool add = random() % 2;
        bool changed = false;
        for (int x = start; x <= end; ++x)
            changed |= add ? pixels.emplace(x, row).second : pixels.erase({x, row});
        // The return value must tell whether at least one pixel changed, not whether the whole run
        // did.
        ASSERT_EQ(add ? region.addSegment({row, start, end}) : region.removeSegment({row, start, end}), changed);
        ASSERT_EQ(region.isInside({row, start, end}), add);
        ASSERT_EQ(region.getArea(), pixels.size());

        std::map<int, unsigned> windows;
        const auto at = [&](int x, int y) { return int(pixels.contains({x, y})); };
        for (int y = -1; y < 10; ++y) {
            // Each 2 x 2 window becomes a 4-bit number: 8 for its upper left pixel, 4 for the
            // upper right, 2 for the lower left, 1 for the lower right. Starting at -1 includes
            // the windows that only touch the region from outside.
            for (int x = -1; x < 25; ++x)
                ++windows[at(x, y) << 3 | at(x + 1, y) << 2 | at(x, y + 1) << 1 | at(x + 1, y + 1)];
        }
        // A horizontal piece of contour is a window with one full row and one empty row; the
        // vertical ones use columns, and the diagonal ones have a single pixel set.
        ASSERT_EQ(region.getContHori(), windows[0b1100] + windows[0b0011]);
        ASSERT_EQ(region.getContVert(), windows[0b1010] + windows[0b0101]);
        ASSERT_EQ(region.getContDiag(), windows[1] + windows[2] + windows[4] + windows[8]);

        double offCentre = 0, m11 = 0, m20 = 0, m02 = 0;
        for (const auto& [x, y] : pixels) {
            const double dx = x + 0.5 - region.getCenter().x, dy = y + 0.5 - region.getCenter().y;
            // Both sums must vanish around the true centre; the factor 3 keeps equal and opposite
            // errors in x and y from cancelling out.
            offCentre += dx + 3 * dy;
            m11 += dx * dy;
            // The first index belongs to the rows, so M20 sums dy squared and M02 dx squared.
            m20 += dy * dy;
            m02 += dx * dx;
        }
        ASSERT_NEAR(offCentre, 0, 1e-9);
        ASSERT_NEAR(region.getM11(), m11, 1e-9);
        ASSERT_NEAR(region.getM20(), m20, 1e-9);
        ASSERT_NEAR(region.getM02(), m02, 1e-9);
    }
}

TEST(Region, SumsOfALargeRegionDoNotWrap) {
    Region region;
    for (int row = 0; row < 3000; ++row)
        region.addSegment({row, 0, 2999});
    // The column numbers alone add up to about 13.5 billion over the 9 million pixels.
    EXPECT_EQ(region.getCenter(), boost::gil::point<double>(1500, 1500));

    const std::vector<boost::gil::gray8_pixel_t> white(3000, boost::gil::gray8_pixel_t(255));
    // A row step of 0 makes all 3000 rows read the same 3000 pixels, which saves building the full
    // image.
    region.histogramFeature(boost::gil::interleaved_view(3000, 3000, white.data(), 0));
    EXPECT_THAT(region.getHistogramFeature().mean, ElementsAre(255));
}

TEST(Region, MeasuresAndPaintsOnlyWhatLiesInsideTheView) {
    zel::testing::LogCapture log;
    bgr8_image_t colour(4, 2, bgr8_pixel_t(0, 0, 0));
    // In the 4 x 2 image only columns 2 and 3 of the first run and the pixel (0, 1) remain; row 5
    // lies outside.
    Region region = regionOf({{0, 2, 9}, {1, 0, 0}, {5, 0, 1}});
    region.draw(view(colour), bgr8_pixel_t(10, 20, 30));
    EXPECT_EQ(view(colour)(1, 1), bgr8_pixel_t(0, 0, 0));
    view(colour)(0, 1) = bgr8_pixel_t(40, 20, 0);
    region.histogramFeature(view(colour));
    EXPECT_THAT(region.getHistogramFeature().min, ElementsAre(10, 20, 0));
    EXPECT_THAT(region.getHistogramFeature().max, ElementsAre(40, 20, 30));
    // First channel: (10 + 10 + 40) / 3 = 20; third: (30 + 30 + 0) / 3 = 20.
    EXPECT_THAT(region.getHistogramFeature().mean, ElementsAre(20, 20, 20));

    gray8_image_t gray(4, 2, boost::gil::gray8_pixel_t(5));
    EXPECT_THROW(region.histogram(view(gray)), ZelException);
    EXPECT_TRUE(log.contains("Runlength out of imgage-bounds"));
    region = regionOf({{1, 1, 3}});
    view(gray)(3, 1) = 200;
    region.histogram(view(gray));
    EXPECT_THAT(region.getHistogram(), ElementsAre(Pair(5, 2), Pair(200, 1)));
    fill_pixels(view(gray), boost::gil::gray8_pixel_t(7));
    region.histogram(view(gray));
    // Neither 5 nor 200 may be left over from the previous call.
    EXPECT_THAT(region.getHistogram(), ElementsAre(Pair(7, 3)));
}

TEST(Segmentation, MakesOneRegionPerLabelValue) {
    gray32_image_t labels(3, 2);
    // All six labels are written from the start of row 0, so the rows must follow each other
    // without padding: 7 0 7, then 5 5 7.
    std::ranges::copy(std::array{7u, 0u, 7u, 5u, 5u, 7u}, row_data(view(labels), 0));
    ImgSegmentation<gray32_view_t, bgr8_view_t> segmentation("test");

    segmentation.mKeepBackground = true;
    EXPECT_EQ(regionGenerator(view(labels), segmentation, 0), 3);
    segmentation.mKeepBackground = false;
    // The second run must also remove the background region that the first one made.
    EXPECT_EQ(regionGenerator(view(labels), segmentation, 0), 2);
    EXPECT_EQ(segmentation.mRegions.at(5).getSegments(), (Region::Segments{{1, 0, 1}}));
    // The two 7s in row 0 stay separate runs because a background pixel lies between them, yet
    // they belong to one region.
    EXPECT_EQ(segmentation.mRegions.at(7).getSegments(), (Region::Segments{{0, 0, 0}, {0, 2, 2}, {1, 2, 2}}));
}

} // namespace
} // namespace zel::pixkit
