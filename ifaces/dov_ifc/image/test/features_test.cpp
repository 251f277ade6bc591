/*
 * Checks how colour regions are built, stored, matched, compared and drawn. One group of pictures
 * goes through the real segmentation; the other tests put their region sets together from
 * rectangles, so that areas, centres and colour differences are known exactly and do not depend on
 * how a picture is segmented.
 */
#include "ifaces/dov_ifc/image/types.hpp"
#include "platform/vorn/values/image_ops.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace vorn;

/// Grey paper with a coloured 40 x 20 block at `x`.
image print(int32_t x, rgb24 block = rgb(200, 30, 30)) {
    image picture(ImageKind::Bgr, 120, 60);
    fillPixels(picture, picture.rect(), rgb(90, 90, 90));
    fillPixels(picture, Lrect{x, 20, x + 40, 40}, block);
    return picture;
}

dovfeatures built(const image& picture) {
    // The same segmentation settings serve all built sets; a failed build is reported here, but
    // the test goes on.
    dovfeatures features;
    EXPECT_TRUE(features.build(picture, {}, 300, 20));
    return features;
}

/// A valid set of 120 x 60 with one region per rectangle, keyed in order.
dovfeatures regions(std::initializer_list<std::pair<Lrect, rgb24>> blocks) {
    dovfeatures features;
    features.regions = regionset(120, 60);
    int32_t key = 0;
    for (const auto& [rect, colour] : blocks) {
        pixkit::Region region;
        // The rectangle excludes its right edge while a segment includes its last pixel, hence the
        // 1 taken off.
        for (int32_t y = rect.y0; y < rect.y1; ++y)
            region.addSegment({y, rect.x0, rect.x1 - 1});
        features.regions.insert(key++, region, pixelOf(colour));
    }
    // Set by hand because `build` is bypassed; matching refuses sets without it.
    features.valid = true;
    return features;
}

const rgb24 paper = rgb(90, 90, 90), red = rgb(200, 30, 30);

int32_t setPixels(const image& picture) {
    return int32_t(std::ranges::count_if(picture.bytes(), [](uint8_t v) { return v != 0; }));
}

TEST(Features, ComeBackFromTheirRecordsAndAGreyPictureBuildsNothing) {
    const dovfeatures features = built(print(30));
    ASSERT_TRUE(features.valid);
    EXPECT_GE(features.regions.size(), 2u);
    Mrcrd segments, rows;
    // The two lists belong together and are loaded as a pair.
    features.to_mrcrd(segments, rows);
    dovfeatures loaded;
    ASSERT_TRUE(loaded.from_mrcrd(segments, rows));
    EXPECT_EQ(loaded, features);

    dovfeatures kept = features;
    // A failed build must leave the earlier regions and their valid flag as they were.
    EXPECT_FALSE(kept.build(convert(print(50), ImageKind::Grey), {}, 300, 20));
    EXPECT_EQ(kept, features);
    // A set that is not valid saves no rows.
    dovfeatures none;
    // The lists still hold the rows of the first set, so this also shows that saving empties them.
    none.to_mrcrd(segments, rows);
    EXPECT_EQ(segments.size() + rows.size(), 0u);
}

TEST(Features, ARegionFoundTwoPixelsFurtherSweepsTwoStrips) {
    const dovfeatures reference = regions({{{30, 20, 70, 40}, red}, {{0, 0, 120, 10}, paper}});
    const dovfeatures moved = regions({{{32, 20, 72, 40}, red}, {{0, 0, 120, 10}, paper}});
    image uncertain;
    ASSERT_TRUE(dovfeatures::find_uncertainties(reference, moved, uncertain, {}));
    EXPECT_EQ(uncertain.size(), (Lpnt{120, 60}));
    // The block leaves columns 30 and 31 and enters 70 and 71: 4 columns of 20 rows make 80
    // pixels. The paper region has not moved and adds none.
    EXPECT_EQ(setPixels(uncertain), 80);
    EXPECT_NE(uncertain.pixel(30, 25).red, 0);
    EXPECT_NE(uncertain.pixel(71, 25).red, 0);
    EXPECT_FALSE(dovfeatures::find_uncertainties(reference, dovfeatures{}, uncertain, {}));
}

TEST(Features, TheReferenceKeepsOnlyTheRegionsFoundAgain) {
    dovfeatures reference;
    const dovfeatures first = regions({{{30, 20, 70, 40}, red}, {{0, 0, 120, 10}, paper}});
    // The reference is not valid yet, so the first call takes over the whole set.
    ASSERT_TRUE(reference.build_reference(first, {}));
    EXPECT_EQ(reference, first);
    // The paper has key 0 in the fresh set but key 1 in the reference; the surviving region keeps
    // the key of the reference.
    ASSERT_TRUE(reference.build_reference(regions({{{0, 0, 120, 10}, paper}}), {}));
    ASSERT_EQ(reference.regions.size(), 1u);
    EXPECT_TRUE(reference.regions.find(1));
    EXPECT_FALSE(reference.build_reference(dovfeatures{}, {}));
}

TEST(Features, CompareCountsColourDeviationsAboveFifteenLessATenthOfTheGivenOne) {
    const dovfeatures reference = regions({{{30, 20, 70, 40}, red}, {{0, 0, 120, 10}, paper}});
    const dovfeatures shifted = regions({{{30, 20, 70, 40}, rgb(210, 30, 30)}, {{0, 0, 120, 10}, paper}}); // by 10
    struct Case {
        double coldev;
        bool marked;
    };
    // The limits are 15, 15 - 10 = 5 and 15 - 15 = 0. A deviation of 10 passes only the last two,
    // and then the whole 40 x 20 block is marked.
    for (const Case c : {Case{0, false}, Case{100, true}, Case{150, true}}) {
        image map;
        ASSERT_TRUE(dovfeatures::compare(reference, shifted, c.coldev, map, {}));
        EXPECT_EQ(setPixels(map), c.marked ? 800 : 0) << c.coldev;
    }
    image map;
    // Even at a limit of 0 equal colours stay unmarked, since a deviation has to be greater than
    // the limit.
    ASSERT_TRUE(dovfeatures::compare(reference, reference, 150, map, {}));
    EXPECT_EQ(setPixels(map), 0);
}

TEST(Features, ListOneLineForTheSetAndOneForEachRegion) {
    std::ostringstream text;
    regions({{{30, 20, 70, 40}, red}, {{0, 0, 120, 10}, paper}}).list_output(text);
    // The centre is taken between the outer pixel edges: (30 + 70) / 2 = 50.0, not the 49.5 that a
    // mean of pixel indices would give.
    EXPECT_EQ(text.str(), "dovfeatures: valid, 120 x 60, 2 regions\n"
                          "  0: area 800, centre (50.0, 30.0), colour (200, 30, 30)\n"
                          "  1: area 1200, centre (60.0, 5.0), colour (90, 90, 90)\n");
    std::ostringstream none;
    dovfeatures{}.output(none);
    EXPECT_EQ(none.str(), "dovfeatures: not valid, 0 x 0, 0 regions\n");
}

TEST(Features, DrawTheMajorAxisOfEachRegion) {
    dovfeatures features;
    features.regions = regionset(120, 60);
    pixkit::Region block;
    // Four rows of forty pixels make the long axis horizontal, through the centre at (50, 22); row
    // 20 belongs to the region but must stay black.
    for (int y = 20; y < 24; ++y)
        block.addSegment({y, 30, 69});
    features.regions.insert(0, block);
    features.valid = true;
    image picture(ImageKind::Bgr, 120, 60);
    ASSERT_TRUE(features.draw(picture));
    EXPECT_EQ(picture.pixel(50, 22), (rgb24{190, 0, 255}));
    EXPECT_EQ(picture.pixel(50, 20), (rgb24{}));
}

} // namespace
