/*
 * Checks template matching at two levels: the operator that writes a grey map of match values, and
 * the class that teaches a patch and finds how far a picture has moved. The pictures are noise
 * from set seeds or drawn blocks, so the right position is known from how they were made. Shifted
 * copies supply the expected offsets. Further cases cover pictures that must be refused as
 * patterns and the passage of models and parameters through rows.
 */
#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/images/maxima.hpp"
#include "platform/vorn/images/test/samples.hpp"
#include "platform/vorn/images/window.hpp"
#include "platform/vorn/values/image_ops.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using enum ImageKind;
using samples::filled;
using samples::noise;

TEST(CorrelationOperator, PeaksAt255WhereTheTemplateWasCut) {
    const image picture = noise(Bgr, 80, 60, 7);
    rgbcorrop correlation;
    // The template is 15 x 15 pixels with its centre at (40, 30).
    ASSERT_EQ(correlation.config(crop(picture, {33, 23, 48, 38})), 0);
    image map;
    // The map begins at (35, 25) of the picture, so the template's centre (40, 30) is expected at
    // (5, 5) of the map.
    ASSERT_EQ(image_filter(correlation, picture, Lrect{35, 25, 46, 36}, map), 0);
    ASSERT_EQ(map.size(), (Lpnt{11, 11}));
    bwmaxcorrop peak;
    ASSERT_EQ(image_analyze(peak, map), 0);
    EXPECT_EQ(peak.value(), 255);
    EXPECT_EQ(peak.position(), (Lpnt{5, 5}));
    // Away from the peak, noise should match only weakly; a map that is high everywhere would pass
    // the checks above.
    EXPECT_LT(map.row(0)[0], 100);

    // A template of one colour has no variation to correlate. It is still accepted, and the map is
    // expected to stay at zero.
    ASSERT_EQ(correlation.config(filled(Bgr, 15, 15, rgb(90, 90, 90))), 0);
    image flat;
    // The area reaches 5 pixels beyond the top left corner, so 10 x 10 of its 15 x 15 pixels
    // remain.
    ASSERT_EQ(image_filter(correlation, picture, Lrect{-5, -5, 10, 10}, flat), 0);
    EXPECT_EQ(flat, image(Grey, 10, 10));
    EXPECT_EQ(correlation.config(image(Grey, 3, 3)), -1);
}

TEST(CorrelationOperator, NearTheEdgeOnlyThePixelsInsideCount) {
    const image picture = noise(Bgr, 40, 30, 8);
    rgbcorrop correlation;
    // Centred on (0, 0), only the template's lower right quarter lies on the picture, and that is the picture.
    image templ = filled(Bgr, 9, 9, rgb(0, 0, 0));
    // The centre of a 9 x 9 template is (4, 4). Laid on (0, 0) of the picture, template pixels 4
    // to 8 meet picture pixels 0 to 4 in both directions.
    copyPixels(picture, {0, 0, 5, 5}, templ, {4, 4, 9, 9});
    ASSERT_EQ(correlation.config(templ), 0);
    image map;
    ASSERT_EQ(image_filter(correlation, picture, Lrect{0, 0, 3, 3}, map), 0);
    // The black rest of the template lies outside the picture; if it counted, the match could not
    // be perfect.
    EXPECT_EQ(map.row(0)[0], 255);
    // One pixel further the copied quarter no longer lies on its own pixels, so the value has to
    // drop.
    EXPECT_LT(map.row(1)[1], 200);
}

TEST(Correlation, FindsTheMovedPictureAtTheOffsetOfTheMove) {
    const image picture = noise(Bgr, 120, 90, 9);
    image moved(Bgr, 120, 90);
    // Picture pixel (x, y) lands at (x + 3, y - 2), which makes (3, -2) the offset to find.
    copyPixels(picture, picture.rect(), moved, translate(picture.rect(), Lpnt{3, -2}));
    Correlation correlation;
    // The 31 x 31 pattern is cut around (40, 30), the position stored with it, with 15 pixels to
    // each side. The range of 10 leaves room for the move of 3 and 2.
    const CorrelationModel model{crop(picture, {25, 15, 56, 46}), {40, 30}, {10, 10}};
    ASSERT_EQ(correlation.setModel(model), 0);
    const auto found = correlation.correlate(moved);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->offset.x, 3.0, 0.05);
    EXPECT_NEAR(found->offset.y, -2.0, 0.05);
    EXPECT_GT(found->quality, 0.99);

    // The same model must report no move on the picture it was cut from, so searching has not
    // altered it.
    const auto same = correlation.correlate(picture);
    ASSERT_TRUE(same);
    EXPECT_NEAR(same->offset.x, 0.0, 0.05);
    // A picture of another kind, and a search without a model, give no result instead of an offset
    // of 0.
    EXPECT_FALSE(correlation.correlate(image(Grey, 120, 90)));
    EXPECT_FALSE(Correlation().correlate(picture));
}

TEST(Correlation, TeachesADistinctPatchAndRefusesAFlatPicture) {
    const image picture = noise(Bgr, 200, 150, 10);
    Correlation correlation;
    ASSERT_EQ(correlation.teach(picture, 20.0), 0);
    const CorrelationModel& model = correlation.model();
    ASSERT_TRUE(model.defined());
    EXPECT_EQ(model.Pattern.size(), (Lpnt{31, 31}));
    // The taught position is the centre of the pattern: one pixel widened by 15 on each side makes
    // 31 x 31.
    EXPECT_EQ(model.Pattern,
              crop(picture, inflate(Lrect{model.Pos.x, model.Pos.y, model.Pos.x + 1, model.Pos.y + 1}, Lpnt{15, 15})));
    EXPECT_EQ(model.Range, (Dpnt{20.0, 20.0}));
    const auto found = correlation.correlate(picture);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->quality, 1.0, 1e-4);

    Correlation flat;
    // On a single colour no patch differs from its neighbours, and the refusal must leave the
    // model undefined.
    EXPECT_EQ(flat.teach(filled(Bgr, 200, 150, rgb(40, 50, 60)), 20.0), -1);
    EXPECT_FALSE(flat.model().defined());
    // Stripes match themselves one period along.
    image stripes(Bgr, 200, 150);
    // The white columns are 4 pixels apart, so a patch matches again after 4 pixels, well inside
    // the range of 20.
    for (int32_t x = 0; x < 200; x += 4)
        for (int32_t y = 0; y < 150; ++y)
            stripes.setPixel(x, y, rgb(255, 255, 255));
    EXPECT_EQ(flat.teach(stripes, 20.0), -1);
    // The object that refused twice can still be taught, so a refusal leaves nothing behind that
    // blocks it.
    EXPECT_EQ(flat.teach(picture, 20.0), 0);
    // A picture of 20 x 20 cannot hold a 31 x 31 pattern. The model taught just before must
    // survive this failure.
    EXPECT_EQ(flat.teach(image(Bgr, 20, 20), 20.0), -1);
    EXPECT_TRUE(flat.model().defined());
}

TEST(Correlation, TeachesOnAPictureWhoseEdgesAreNotSharp) {
    // Blocks of print on paper, seen through a lens that spreads each edge over a few pixels: a patch matches
    // itself nearly as well a pixel or two off, and that is no second match.
    image print = filled(Bgr, 300, 200, rgb(230, 230, 230));
    // The set seed makes the generator produce the same sequence in each run.
    std::minstd_rand random(3);
    for (int i = 0; i < 40; ++i) {
        const auto x = int32_t(random() % 280), y = int32_t(random() % 180);
        // Blocks measure 5 to 34 pixels a side before cutting. One that starts at x = 279 could
        // end at 313, beyond the width of 300, hence the cut.
        const Lrect block =
            clip(Lrect{x, y, x + 5 + int32_t(random() % 30), y + 5 + int32_t(random() % 30)}, print.rect());
        fillPixels(print, block, rgb(uint8_t(random()), uint8_t(random()), uint8_t(random())));
    }
    rgbboxop lens;
    ASSERT_EQ(lens.config(5, 5), 0);
    image seen;
    ASSERT_EQ(image_filter(lens, print, {}, seen), 0);

    Correlation correlation;
    ASSERT_EQ(correlation.teach(seen, 36.0), 0);
    // The strips that the move uncovers, 4 pixels at the left and 3 at the top, keep the paper
    // colour and do not turn black.
    image moved = filled(Bgr, 300, 200, rgb(230, 230, 230));
    copyPixels(seen, seen.rect(), moved, translate(seen.rect(), Lpnt{4, 3}));
    const auto found = correlation.correlate(moved);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->offset.x, 4.0, 0.05);
    EXPECT_NEAR(found->offset.y, 3.0, 0.05);
    EXPECT_GT(found->quality, 0.99);
}

TEST(Correlation, TeachesACornerOfABlockAndNeverAPatchOfItsStraightEdge) {
    // A colour patch on paper, seen through a lens. A patch of its long side matches itself anywhere along the
    // side, so it cannot tell where along the side the picture lies; only a corner can.
    const auto seenThroughALens = [](const image& print) {
        rgbboxop lens;
        // EXPECT is used because the ASSERT macros return without a value, which a lambda that
        // returns an image does not allow.
        EXPECT_EQ(lens.config(5, 5), 0);
        image seen;
        EXPECT_EQ(image_filter(lens, print, {}, seen), 0);
        return seen;
    };
    const auto moved = [](const image& picture, Lpnt by) {
        image out = filled(Bgr, picture.width(), picture.height(), rgb(230, 230, 230));
        copyPixels(picture, picture.rect(), out, translate(picture.rect(), by));
        return out;
    };
    image halves = filled(Bgr, 300, 200, rgb(230, 230, 230));
    // The colour fills the full height, so its boundary at x = 140 has no corner inside the
    // picture: a move up or down leaves the boundary looking the same.
    fillPixels(halves, {0, 0, 140, 200}, rgb(200, 40, 30));
    Correlation edge;
    EXPECT_EQ(edge.teach(seenThroughALens(halves), 36.0), -1);
    EXPECT_FALSE(edge.model().defined());

    image block = filled(Bgr, 300, 200, rgb(230, 230, 230));
    // This block ends inside the picture on all four sides and so offers corners as well as long
    // straight sides.
    fillPixels(block, {100, 40, 160, 170}, rgb(200, 40, 30));
    const image seen = seenThroughALens(block);
    Correlation correlation;
    ASSERT_EQ(correlation.teach(seen, 36.0), 0);
    // The moves run along the long sides, across them and in both directions at once. A patch from
    // a straight side would fail the vertical ones.
    for (const Lpnt by : {Lpnt{0, 9}, Lpnt{0, -9}, Lpnt{9, 0}, Lpnt{-4, 7}}) {
        const auto found = correlation.correlate(moved(seen, by));
        ASSERT_TRUE(found);
        // The move is printed with a failure, since the loop uses the same line for all four.
        EXPECT_NEAR(found->offset.x, by.x, 0.05) << by.x << "," << by.y;
        EXPECT_NEAR(found->offset.y, by.y, 0.05) << by.x << "," << by.y;
    }
}

TEST(Correlation, ModelAndParametersTravelAsRows) {
    const CorrelationModel model{filled(Bgr, 3, 3, rgb(1, 2, 3)), {40, 30}, {36.0, 36.0}};
    const Mrcrd rows = model.rows();
    EXPECT_EQ(rows.descriptor(), CorrelationModel::descriptor());
    // Writing a model to rows and reading it back must give an equal model, pattern included.
    EXPECT_EQ(CorrelationModel::fromRows(rows), model);
    EXPECT_FALSE(CorrelationModel::fromRows(rows, 1));
    // A table that has the pattern but lacks the other columns is no model.
    EXPECT_FALSE(CorrelationModel::fromRows(Mrcrd(Rcrddscr{{"Pattern", FieldType::Image}}, 1)));

    Mrcrd parameters(CorrelationParameters::descriptor(), 1);
    parameters[0]
        .set(Field<int32_t>{"Subpixel"}, 1)
        .set(Field<int32_t>{"HalfWidth"}, 15)
        .set(Field<int32_t>{"HalfHeight"}, 15)
        .set(Field<double>{"RangePercent"}, 100.0)
        .set(Field<double>{"MaxTeachCorr"}, 0.8)
        .set(Field<double>{"MinCorr"}, 0.75);
    const auto read = CorrelationParameters::fromRows(parameters);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->HalfHeight, 15);
    EXPECT_EQ(read->MinCorr, 0.75);
    // Only this value changes in parameters that were just read successfully, so the refusal is
    // due to the negative half width.
    parameters[0].set(Field<int32_t>{"HalfWidth"}, -1);
    EXPECT_FALSE(CorrelationParameters::fromRows(parameters));
    Correlation correlation;
    // A grey pattern is refused here just as the operator refuses a grey template.
    EXPECT_EQ(correlation.setModel({image(Grey, 3, 3), {}, {}}), -1);
}

} // namespace
} // namespace vorn
