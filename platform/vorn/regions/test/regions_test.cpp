/*
 * Checks the region operators and region sets together on small pictures whose areas, centres and
 * run counts can be worked out by hand. The tests chain segmentation, collecting, colour
 * measuring, matching, filling and labelling, and send sets through the record lists and back.
 * They also pin down the refusals: -1 from operators and `config`, false from `load`, with the
 * previous state kept.
 */
#include "platform/vorn/regions/region_ops.hpp"

#include "platform/vorn/images/colour.hpp"
#include "platform/vorn/images/statistics.hpp"
#include "platform/vorn/values/image_ops.hpp"

#include <gmock/gmock.h>

namespace vorn {
namespace {

using ::testing::ElementsAre;
using enum ImageKind;

const rgb24 red = rgb(255, 0, 0), blue = rgb(0, 0, 255), white = rgb(255, 255, 255);

// Columns 0 to 31 are red and 32 to 63 blue, giving two regions of 32 by 32 pixels.
image halves() {
    image picture(Bgr, 64, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x)
            picture.setPixel(x, y, x < 32 ? red : blue);
    return picture;
}

/// Segments, collects and measures as the sheet inspection does.
regionset segmented(const image& picture, double k, int32_t minsize) {
    rgbsegmop segmentation;
    EXPECT_EQ(segmentation.config(k, minsize), 0);
    image painted;
    EXPECT_GE(image_filter(segmentation, picture, {}, painted), 0);
    rgbregop collect;
    // Each component has a colour of its own, so collecting areas of one colour must find exactly
    // as many regions as there were components.
    EXPECT_EQ(image_analyze(collect, painted), int32_t(segmentation.count()));
    // A copy, so the set outlives `collect`, and the colours measured below go into the set that
    // is returned.
    regionset set = collect.regions();
    rgbregcolop colours;
    colours.config(set);
    // Measured on the original picture, since the painted one holds arbitrary component colours.
    EXPECT_EQ(image_analyze(colours, picture), 0);
    return set;
}

TEST(Regions, TwoHalvesSegmentMatchShiftAndTravelThroughRecordLists) {
    const regionset set = segmented(halves(), 300, 20);
    ASSERT_EQ(set.size(), 2);
    EXPECT_EQ(set.imageSize(), (Lpnt{64, 32}));
    const Region& left = set.find(0)->region;
    EXPECT_EQ(left.getArea(), 1024);
    // Centres count from the pixels' outer edges: columns 0 to 31 span 0 to 32, so the middle is
    // 16, not 15.5.
    EXPECT_EQ(left.getCenter().x, 16);
    EXPECT_EQ(set.find(1)->region.getArea(), 1024);
    EXPECT_EQ(colourOf(*set.find(0)), red);
    EXPECT_EQ(colourOf(*set.find(1)), blue);

    image allRed(Bgr, 64, 32);
    fillPixels(allRed, allRed.rect(), red);
    rgbregop collect;
    ASSERT_EQ(image_analyze(collect, allRed), 1);
    rgbregcolop colours;
    colours.config(collect.regions());
    image_analyze(colours, allRed);
    regmatchset match;
    EXPECT_EQ(match.match(set, collect.regions()), 1);
    // Only the left half can pair with the all-red region: both are red, hence deviation 0. The
    // blue half, key 1, is left over and counts as removed.
    EXPECT_EQ(std::tuple(match.pairs()[0].a, match.pairs()[0].b, match.pairs()[0].deviation), std::tuple(0, 0, 0.0));
    EXPECT_THAT(match.removed(), ElementsAre(1));
    EXPECT_THAT(match.added(), ElementsAre());

    // In each of the 32 rows the shift uncovers one pixel on the left and adds one on the right, 2
    // * 32 = 64.
    EXPECT_EQ(pixkit::exclusiveOr(left, pixkit::shifted(left, 1, 0)).getArea(), 64);

    Mrcrd segments, features;
    set.save(segments, features);
    // Two regions with one run in each of 32 rows.
    EXPECT_EQ(segments.size(), 64);
    EXPECT_EQ(features.size(), 2);
    EXPECT_EQ(features[1][regionset::Center], (Dpnt{48, 16}));
    EXPECT_EQ(features[1][regionset::Color], blue);
    // `KeyId` belongs to the caller, so changing it must not affect what is loaded.
    for (auto row : segments)
        row.set(regionset::KeyId, 17);
    regionset loaded;
    ASSERT_TRUE(loaded.load(segments, features));
    EXPECT_EQ(loaded, set);
}

TEST(Regions, AFilledDiscFitsItsRadius) {
    image picture(Grey, 40, 40);
    regionset disc(40, 40);
    Region& region = disc.insert(0, Region()).region;
    // A disc of radius 10 around (20, 20): row 0 of the loop gives columns 10 to 30, rows -10 and
    // 10 a single pixel.
    for (int32_t y = -10; y <= 10; ++y) {
        const auto half = int32_t(std::sqrt(100.0 - y * y));
        region.addSegment({y + 20, 20 - half, 20 + half});
    }
    bwregfillop fill;
    fill.config(disc, white);
    // The picture is both source and destination, so the disc is drawn onto what it already holds.
    ASSERT_EQ(image_filter(fill, picture, {}, picture), 0);

    bwlabelop label;
    ASSERT_EQ(image_analyze(label, picture), 1);
    const pixkit::Ellipse ellipse = pixkit::ellipseOf(label.regions().find(0)->region);
    // The pixel outline only approximates a circle, hence the tolerance.
    EXPECT_NEAR(ellipse.a, 10, 0.2);
    EXPECT_NEAR(ellipse.b, 10, 0.2);
    EXPECT_EQ(label.regions().find(0)->region.getArea(), region.getArea());
}

TEST(Regions, LabellingJoinsOnlyEdgeNeighboursAndCountsFromTheArea) {
    image picture(Grey, 6, 4);
    for (const Lpnt p : {Lpnt{1, 1}, Lpnt{2, 2}, Lpnt{3, 2}, Lpnt{5, 3}})
        picture.setPixel(p.x, p.y, rgb(1, 1, 1));
    bwlabelop label;
    // (1, 1) touches (2, 2) only at a corner and stays apart; (2, 2) and (3, 2) share an edge and
    // join; (5, 3) stands alone.
    EXPECT_EQ(image_analyze(label, picture), 3);
    // The area leaves out (1, 1). The joined pair at columns 2 and 3 of row 2 becomes columns 0
    // and 1 of row 1, counted from the corner (2, 1).
    EXPECT_EQ(image_analyze(label, picture, Lrect{2, 1, 6, 4}), 2);
    EXPECT_EQ(label.regions().imageSize(), (Lpnt{4, 3}));
    EXPECT_EQ(label.regions().find(0)->region.getSegments(), (Region::Segments{{1, 0, 1}}));
    // A labelling operator made for grey pictures refuses a colour one.
    EXPECT_EQ(image_analyze(label, image(Bgr, 6, 4)), -1);
}

TEST(Regions, FillingDrawsInTheDestinationsCoordinatesOnlyInsideItsArea) {
    regionset set(8, 4);
    set.insert(0, Region({{1, 0, 7}}));
    set.insert(3, Region({{2, 4, 4}}));
    const image black(Grey, 8, 4);

    bwregfillop fill;
    image drawn;
    // No set has been configured yet.
    EXPECT_EQ(image_filter(fill, black, {}, drawn), -1);
    fill.config(set, red);
    drawn = black;
    ASSERT_EQ(image_filter(fill, black, Lrect{2, 0, 6, 4}, drawn, Lrect{2, 0, 6, 4}), 0);
    for (int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(drawn.pixel(x, 1).red, x >= 2 && x < 6 ? 76 : 0) << x;
    EXPECT_EQ(drawn.pixel(4, 2).red, 76);

    fill.config(set, 3, white);
    rgbregfillop colourFill;
    colourFill.config(set, 3, blue);
    image colour;
    ASSERT_EQ(image_filter(colourFill, image(Bgr, 8, 4), {}, colour), 0);
    EXPECT_EQ(colour.pixel(4, 2), blue);
    // Key 3 alone was configured, so the run of region 0 in row 1 stays undrawn.
    EXPECT_EQ(colour.pixel(4, 1), rgb(0, 0, 0));
    EXPECT_EQ(set.mask().pixel(4, 1), white);
}

TEST(Regions, DrawingMarksTheRegionsWithOneSoThatTheyCountAndScaleToWhite) {
    regionset set(8, 4);
    set.insert(0, Region({{1, 0, 7}}));
    set.insert(3, Region({{2, 4, 4}, {3, 1, 2}}));
    bwregdrawop draw;
    EXPECT_EQ(draw.config(set, 0), -1);
    image drawn;
    // The refused mode left the operator without a set, so running it fails as well.
    EXPECT_EQ(image_filter(draw, image(Grey, 8, 4), {}, drawn), -1);
    ASSERT_EQ(draw.config(set, bwregdrawop::filled), 0);
    ASSERT_EQ(image_filter(draw, image(Grey, 8, 4), {}, drawn), 0);
    bwstatop count;
    ASSERT_EQ(image_analyze(count, drawn), 0);
    // Every region pixel holds 1, so the sum is the pixel count: 8 + 1 + 2.
    EXPECT_EQ(count.sum(), 11u);
    bwmultpop white;
    white.config(255);
    ASSERT_EQ(image_filter(white, drawn, {}, drawn), 0);
    EXPECT_EQ(drawn, set.mask(255));
}

TEST(Regions, LoadRefusesListsItCannotReadAndKeepsTheSet) {
    regionset set(8, 4);
    set.insert(2, Region({{1, 2, 4}, {3, 0, 0}}), pixelOf(red));
    Mrcrd segments, features;
    set.save(segments, features);

    struct Case {
        const char* name;
        Mrcrd segments;
        Mrcrd features;
    };
    Mrcrd reversed = segments;
    // Row 0 is the run from 2 to 4, which now ends at 1.
    reversed.set(0, regionset::Last, 1);
    Mrcrd otherSize = features;
    otherSize.append(features[0]).set(regionset::ImageSize, Lpnt{9, 4});
    Mrcrd noColour(Rcrddscr{regionset::KeyId, regionset::Key, regionset::ImageSize});
    // The row matters: an empty list would be accepted whatever its columns.
    noColour.append();
    Mrcrd rowAsText(Rcrddscr{{"Key", FieldType::Int32},
                             {"Row", FieldType::String},
                             {"First", FieldType::Int32},
                             {"Last", FieldType::Int32}});
    // Here too a row is needed for the columns to be checked; `Row` has the right name but the
    // wrong type.
    rowAsText.append();
    const Case cases[] = {
        {"a run that ends before it starts", reversed, features},
        {"two image sizes", segments, otherSize},
        {"no colour", segments, noColour},
        {"a row as text", rowAsText, features},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        regionset target = set;
        // The extra region makes the target differ from what the lists describe, so a load that
        // went through even partly would show.
        target.insert(9, Region({{0, 0, 0}}));
        const regionset before = target;
        EXPECT_FALSE(target.load(c.segments, c.features));
        EXPECT_EQ(target, before);
    }

    // Runs out of order, and touching, are put in order and joined.
    Mrcrd shuffled(regionset::segmentsDescriptor());
    // Sorting gives row 1 with 2 to 2 and 3 to 4, then row 3; the two touching runs join into 2 to
    // 4, as in `set`.
    for (const auto& [row, first, last] : {std::tuple(3, 0, 0), std::tuple(1, 3, 4), std::tuple(1, 2, 2)})
        shuffled.append()
            .set(regionset::Key, 2)
            .set(regionset::Row, row)
            .set(regionset::First, first)
            .set(regionset::Last, last);
    regionset loaded;
    ASSERT_TRUE(loaded.load(shuffled, features));
    EXPECT_EQ(loaded, set);
    ASSERT_TRUE(loaded.load(Mrcrd(), Mrcrd()));
    EXPECT_EQ(loaded, regionset());
}

TEST(Regions, SegmentationRefusesBadParameters) {
    rgbsegmop segmentation;
    EXPECT_EQ(segmentation.config(-1, 20), -1);
    EXPECT_EQ(segmentation.config(std::nan(""), 20), -1);
    EXPECT_EQ(segmentation.config(300, -1), -1);
    image grey(Grey, 4, 4), painted;
    // A grey picture is refused before anything is painted, so the output stays empty.
    EXPECT_EQ(image_filter(segmentation, grey, {}, painted), -1);
    EXPECT_TRUE(painted.empty());
}

} // namespace
} // namespace vorn
