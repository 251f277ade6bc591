/*
 * Runs the image operators on tiny pictures whose results can be worked out by hand. Filters go
 * through image_filter, which writes a destination image; measuring operators go through
 * image_analyze and keep their figures in themselves until they are asked; the median takes
 * several inputs through image_mfilter. An operator with settings is configured before it runs and
 * can be configured again for the next run. An empty destination receives its size from the call,
 * while one that has a size keeps it, which is how the zoom tests choose their scale.
 */
#include "platform/vorn/images/arithmetic.hpp"
#include "platform/vorn/images/colour.hpp"
#include "platform/vorn/images/drawing.hpp"
#include "platform/vorn/images/geometry.hpp"
#include "platform/vorn/images/maxima.hpp"
#include "platform/vorn/images/median.hpp"
#include "platform/vorn/images/statistics.hpp"
#include "platform/vorn/images/test/samples.hpp"
#include "platform/vorn/images/window.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using enum ImageKind;
using samples::filled;
using samples::greyRow;
using samples::noise;

/// The bounding box of the non-zero pixels of a grey image.
Lrect setPixels(const image& picture) {
    // The box starts empty and unite has to ignore it: joined with the origin, a spot grown to {1,
    // 1, 4, 4} would come out as {0, 0, 4, 4}. Each pixel enters as a half-open 1 x 1 rectangle.
    Lrect box{};
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x)
            if (picture.row(y)[x] != 0)
                box = unite(box, {x, y, x + 1, y + 1});
    return box;
}

TEST(ColourOperators, MapEachPixelAsTheirFormulaSays) {
    image scaled = filled(Bgr, 20, 1, rgb(100, 101, 200));
    rgbmultop multiply;
    // 100 becomes 150, 101 becomes 151.5 and rounds to 152, and 200 would be 300 but stops at 255.
    multiply.config(1.5);
    ASSERT_EQ(image_filter(multiply, scaled, {}, scaled), 0);
    EXPECT_EQ(scaled.pixel(19, 0), rgb(150, 152, 255));

    image grey;
    rgbtobwop toGrey;
    ASSERT_EQ(image_filter(toGrey, filled(Bgr, 3, 1, rgb(255, 0, 0)), {}, grey), 0);
    // Red weighs 0.299 in the luminance: 0.299 * 255 = 76.2, stored as 76.
    EXPECT_EQ(grey, filled(Grey, 3, 1, rgb(76, 76, 76)));

    // The distance is the length of the colour vector from black: sqrt(9 + 16) = 5. White lies at
    // about 441, which stops at 255.
    rgbdistop distance;
    image far;
    ASSERT_EQ(image_filter(distance, filled(Bgr, 2, 1, rgb(3, 4, 0)), {}, far), 0);
    EXPECT_EQ(far.row(0)[1], 5);
    ASSERT_EQ(image_filter(distance, filled(Bgr, 2, 1, rgb(255, 255, 255)), {}, far), 0);
    EXPECT_EQ(far.row(0)[0], 255);

    bwbinop binarize;
    // The threshold itself counts as white: 99 becomes 0, 100 becomes 255.
    binarize.config(100);
    image binary;
    ASSERT_EQ(image_filter(binarize, greyRow({99, 100, 0, 255}), {}, binary), 0);
    EXPECT_EQ(binary, greyRow({0, 255, 0, 255}));
}

TEST(ColourOperators, GreyIsTheLuminanceOfEveryColour) {
    image all(Bgr, 256, 256);
    image grey;
    rgbtobwop toGrey;
    // Every pair of red and green is tried in one 256 x 256 picture, with blue in steps of 5,
    // which end exactly on 255. The operator must agree with luminance on each pixel, without a
    // tolerance.
    for (int blue = 0; blue < 256; blue += 5) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                all.writableColourRow(y)[x] = rgb(uint8_t(x), uint8_t(y), uint8_t(blue));
        ASSERT_EQ(image_filter(toGrey, all, {}, grey), 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(grey.row(y)[x], luminance(rgb(uint8_t(x), uint8_t(y), uint8_t(blue))));
    }
}

TEST(WindowOperators, MaximumGrowsAPixelByItsHalfSizesCutAtTheEdges) {
    struct Case {
        Lpnt pixel;
        Lpnt halfSizes;
        Lrect grown;
    };
    // A pixel at x with half width h covers x - h up to, but not including, x + h + 1. So (5, 3)
    // with (2, 0) gives columns 3 to 7 of one row, while (0, 0) loses the part of its window left
    // of and above the image.
    const Case cases[] = {{{2, 2}, {1, 1}, {1, 1, 4, 4}},
                          {{0, 0}, {1, 1}, {0, 0, 2, 2}},
                          {{5, 3}, {2, 0}, {3, 3, 8, 4}},
                          {{4, 4}, {0, 0}, {4, 4, 5, 5}}};
    for (const Case& c : cases) {
        image picture(Grey, 8, 6);
        picture.setPixel(c.pixel.x, c.pixel.y, rgb(255, 255, 255));
        bwmaxop maximum;
        ASSERT_EQ(maximum.config(c.halfSizes.x, c.halfSizes.y), 0);
        image grown;
        ASSERT_EQ(image_filter(maximum, picture, {}, grown), 0);
        EXPECT_EQ(setPixels(grown), c.grown);
    }
    bwmaxop maximum;
    EXPECT_EQ(maximum.config(-1, 0), -1);
}

TEST(WindowOperators, AnAreaSeesThePixelsAroundItAndMinimumIsTheDual) {
    image picture(Bgr, 10, 10);
    picture.setPixel(4, 4, rgb(200, 100, 50));
    rgbmaxop maximum;
    image part;
    // Result pixel (0, 0) is source pixel (5, 5), whose 3 x 3 window reaches the bright pixel at
    // (4, 4) although that lies outside the area. Result (1, 0) is source (6, 5), one column too
    // far.
    ASSERT_EQ(image_filter(maximum, picture, Lrect{5, 5, 8, 8}, part), 0);
    EXPECT_EQ(part.pixel(0, 0), rgb(200, 100, 50));
    EXPECT_EQ(part.pixel(1, 0), rgb(0, 0, 0));

    // Each value is 255 minus its counterpart above, 200 becoming 55, so the minimum must find the
    // dark pixel where the maximum found the bright one.
    image inverted = filled(Bgr, 10, 10, rgb(255, 255, 255));
    inverted.setPixel(4, 4, rgb(55, 155, 205));
    rgbminop minimum;
    image low;
    ASSERT_EQ(image_filter(minimum, inverted, Lrect{5, 5, 8, 8}, low), 0);
    EXPECT_EQ(low.pixel(0, 0), rgb(55, 155, 205));
    EXPECT_EQ(low.pixel(0, 1), rgb(255, 255, 255));
}

TEST(WindowOperators, BoxMeansByWindowSizeWithTheEdgesRepeated) {
    rgbboxop box;
    EXPECT_EQ(box.config(2, 3), -1);
    EXPECT_EQ(box.config(0, 1), -1);
    // Both sizes are odd, so it is the area that is refused: 4097 * 4097 = 16785409 is more than
    // 2^24 = 16777216.
    EXPECT_EQ(box.config(4097, 4097), -1);
    ASSERT_EQ(box.config(3, 3), 0);
    const image constant = filled(Bgr, 5, 4, rgb(7, 8, 9));
    image mean;
    // Repeated edge pixels keep a constant picture constant; counting zeros beyond the edges would
    // darken its border.
    ASSERT_EQ(image_filter(box, constant, {}, mean), 0);
    EXPECT_EQ(mean, constant);

    bwboxop greyBox;
    ASSERT_EQ(greyBox.config(3, 1), 0);
    image row;
    ASSERT_EQ(image_filter(greyBox, greyRow({0, 10, 1, 0, 30}), {}, row), 0);
    // (0 + 0 + 10) / 3, (0 + 10 + 1) / 3 ... with 0.5 rounded up: 3.33, 3.67, 3.67, 10.33, 20.
    EXPECT_EQ(row, greyRow({3, 4, 4, 10, 20}));
}

TEST(Statistics, SumsHistogramsAndMeansOfAnArea) {
    const image row = greyRow({0, 1, 1, 1, 7});
    bwstatop statistics;
    // The area is cut to columns 1 to 4, so the sum is 1 + 1 + 1 + 7 over four pixels.
    ASSERT_EQ(image_analyze(statistics, row, Lrect{1, 0, 9, 1}), 0);
    EXPECT_EQ(statistics.sum(), 10u);
    EXPECT_EQ(statistics.count(), 4u);

    bwhistop histogram;
    ASSERT_EQ(image_analyze(histogram, row), 0);
    EXPECT_EQ(histogram.histogram()[1], 3u);
    // The mean is 10 / 5. The squared distances 4, 1, 1, 1 and 25 are divided by all 5 pixels, not
    // by 4, which makes this the deviation of the whole population.
    const auto figures = hist_evaluate(histogram.histogram());
    ASSERT_TRUE(figures);
    EXPECT_DOUBLE_EQ(figures->mean, 2.0);
    EXPECT_DOUBLE_EQ(figures->deviation, std::sqrt(((4.0 + 3 * 1 + 25) / 5)));
    // Without pixels there is no mean to divide out, so no figures are returned.
    EXPECT_FALSE(hist_evaluate({}));

    image colour = filled(Bgr, 4, 2, rgb(10, 20, 30));
    colour.setPixel(0, 0, rgb(255, 255, 255));
    colour.setPixel(1, 0, rgb(255, 255, 254));
    rgbhistop channels;
    ASSERT_EQ(image_analyze(channels, colour), 0);
    // Histograms are numbered in the byte order of Bgr, 0 for blue and 2 for red. Two of the eight
    // pixels were replaced, which leaves six.
    EXPECT_EQ(channels.histogram(2)[10], 6u);
    EXPECT_EQ(channels.histogram(0)[30], 6u);
    EXPECT_EQ(channels.histogram(0)[255], 1u);
    rgbclipop clipped;
    ASSERT_EQ(image_analyze(clipped, colour), 0);
    // A pixel counts as clipped only when all its channels are 255; (255, 255, 254) does not.
    EXPECT_EQ(clipped.count(), 1u);
    rgbmeanop mean;
    // Cut to {2, 0, 4, 2}, the area misses both bright pixels, so the means are exactly those of
    // the fill colour.
    ASSERT_EQ(image_analyze(mean, colour, Lrect{2, -5, 10, 10}), 0);
    EXPECT_DOUBLE_EQ(mean.red(), 10);
    EXPECT_DOUBLE_EQ(mean.blue(), 30);
    // An area without pixels is an error here, since a mean needs at least one, whereas
    // image_filter accepts it.
    EXPECT_EQ(image_analyze(mean, colour, Lrect{10, 10, 20, 20}), -1);
    EXPECT_EQ(image_analyze(mean, row), -1);
}

TEST(Statistics, MomentsTakePixelCentres) {
    image picture(Grey, 32, 32);
    for (const auto& [x, y] : {std::pair{10, 20}, {11, 20}, {10, 21}, {11, 21}})
        picture.setPixel(x, y, rgb(255, 255, 255));
    bwmomop moments;
    ASSERT_EQ(image_analyze(moments, picture), 0);
    // Pixel 10 has its centre at 10.5 and pixel 11 at 11.5, hence 11.0. Each centre lies 0.5 from
    // the mean, and the second moments are divided by the total weight: 0.5 * 0.5 = 0.25.
    EXPECT_DOUBLE_EQ(moments.centroid().x, 11.0);
    EXPECT_DOUBLE_EQ(moments.centroid().y, 21.0);
    EXPECT_DOUBLE_EQ(moments.m20(), 0.25);
    EXPECT_DOUBLE_EQ(moments.m02(), 0.25);
    EXPECT_DOUBLE_EQ(moments.m11(), 0.0);

    // What remains is the diagonal (10, 20) and (11, 21). Both offsets have the same sign in x and
    // y, so the mixed moment becomes +0.25 instead of cancelling out.
    picture.setPixel(10, 21, rgb(0, 0, 0));
    picture.setPixel(11, 20, rgb(0, 0, 0));
    ASSERT_EQ(image_analyze(moments, picture), 0);
    EXPECT_DOUBLE_EQ(moments.m11(), 0.25);
    // A black picture has no weight, and so no centroid.
    EXPECT_EQ(image_analyze(moments, image(Grey, 4, 4)), -1);
}

TEST(Maxima, ListsTheStrongestLocalMaximaOrPlacesAboveTheThresholdStrongestFirst) {
    const image row = greyRow({0, 5, 9, 5, 0, 7, 8, 7, 0, 0});
    const auto xs = [](const bwmaxlistop& op) {
        std::vector<int32_t> positions;
        for (const ValuePos& entry : op.list())
            positions.push_back(entry.position.x);
        return positions;
    };
    bwmaxlistop list;
    // With threshold 6, the local maxima are the 9 at 2 and the 8 at 6. When the last argument is
    // false, the 7s beside the 8 are listed too, equal values from left to right.
    ASSERT_EQ(list.config(6, {1, 1}, 100, true), 0);
    ASSERT_EQ(image_analyze(list, row), 0);
    EXPECT_EQ(xs(list), (std::vector<int32_t>{2, 6}));
    EXPECT_EQ(list.list()[1], (ValuePos{{6, 0}, 8}));
    ASSERT_EQ(list.config(6, {1, 1}, 100, false), 0);
    ASSERT_EQ(image_analyze(list, row), 0);
    EXPECT_EQ(xs(list), (std::vector<int32_t>{2, 6, 5, 7}));
    ASSERT_EQ(list.config(6, {1, 1}, 1, true), 0);
    ASSERT_EQ(image_analyze(list, row), 0);
    EXPECT_EQ(xs(list), (std::vector<int32_t>{2}));
    ASSERT_EQ(list.config(6, {1, 1}, 10, false), 0);
    // Positions stay those of the whole image: the area starts at column 6, and its first pixel is
    // reported as 6, not 0.
    ASSERT_EQ(image_analyze(list, row, Lrect{6, 0, 10, 1}), 0);
    EXPECT_EQ(xs(list), (std::vector<int32_t>{6, 7}));
    // A limit keeps the strongest, not the first.
    ASSERT_EQ(list.config(1, {0, 0}, 2, false), 0);
    // The 9 at 4 comes first; of the two 7s, the earlier one at 2 takes the last place. Stopping
    // after two finds would have listed the 4 at 0.
    ASSERT_EQ(image_analyze(list, greyRow({4, 0, 7, 3, 9, 7})), 0);
    EXPECT_EQ(xs(list), (std::vector<int32_t>{4, 2}));
    EXPECT_EQ(list.config(6, {1, 1}, -1, false), -1);

    bwmaxcorrop peak;
    ASSERT_EQ(image_analyze(peak, greyRow({3, 9, 1, 9})), 0);
    EXPECT_EQ(peak.value(), 9);
    // Of equal peaks, the first one wins.
    EXPECT_EQ(peak.position(), (Lpnt{1, 0}));
    EXPECT_EQ(image_analyze(peak, greyRow({3}), Lrect{1, 0, 2, 1}), -1);
}

TEST(Median, TakesTheLowerMiddleOfTheCoveringInputs) {
    const image a = filled(Bgr, 4, 1, rgb(10, 10, 10));
    const image b = filled(Bgr, 4, 1, rgb(200, 200, 200));
    const image c = filled(Bgr, 4, 1, rgb(30, 60, 250));
    const image reference = filled(Bgr, 4, 1, rgb(1, 2, 3));
    rgbmidop median;
    image result;
    const std::vector<ImageArea> three{{a, {}}, {b, {}}, {c, {}}};
    ASSERT_EQ(image_mfilter(median, three, reference, {}, {0, 0}, result), 0);
    // Each channel is ranked by itself: red 10, 30, 200, green 10, 60, 200 and blue 10, 200, 250.
    // The result can therefore be a colour that none of the inputs has.
    EXPECT_EQ(result.pixel(0, 0), rgb(30, 60, 200));

    // b's area is moved by one: it covers result pixels 0 to 2 only, and nothing covers the last one of a's.
    image pair;
    const std::vector<ImageArea> two{{a, Lrect{0, 0, 3, 1}}, {b, Lrect{1, 0, 5, 1}}};
    ASSERT_EQ(image_mfilter(median, two, reference, {}, {0, 0}, pair), 0);
    // With two values, the lower middle is the smaller one, not their average of 105.
    EXPECT_EQ(pair.pixel(0, 0), rgb(10, 10, 10));
    EXPECT_EQ(pair.pixel(2, 0), rgb(10, 10, 10));
    EXPECT_EQ(pair.pixel(3, 0), rgb(1, 2, 3));

    image placed = filled(Bgr, 6, 2, rgb(9, 9, 9));
    // Two pixels wide, the area lands at (3, 1) and fills columns 3 and 4 of that row; the rest of
    // placed keeps its 9s.
    ASSERT_EQ(image_mfilter(median, three, reference, Lrect{1, 0, 3, 1}, {3, 1}, placed), 0);
    EXPECT_EQ(placed.pixel(3, 1), rgb(30, 60, 200));
    EXPECT_EQ(placed.pixel(5, 1), rgb(9, 9, 9));
    EXPECT_EQ(placed.pixel(3, 0), rgb(9, 9, 9));

    // The result may replace one of its inputs.
    image first = a;
    const std::vector<ImageArea> withItself{{first, {}}, {b, {}}, {c, {}}};
    // first is input, reference and result at once, so its old pixels must all count before they
    // are replaced. The reference does not show, since every pixel is covered by inputs.
    ASSERT_EQ(image_mfilter(median, withItself, first, {}, {0, 0}, first), 0);
    EXPECT_EQ(first, result);

    const image grey(Grey, 4, 1);
    const std::vector<ImageArea> mixed{{a, {}}, {grey, {}}};
    image untouched;
    EXPECT_EQ(image_mfilter(median, mixed, reference, {}, {0, 0}, untouched), -1);
    EXPECT_TRUE(untouched.empty());
}

TEST(Geometry, ZoomMatchesSmoothScalingAndTheTurnReversesBothAxes) {
    const image picture = noise(Bgr, 40, 30, 1);
    // A halving, an uneven reduction and an enlargement, each of which must match scalePixels to
    // the last bit.
    for (const Lpnt size : {Lpnt{20, 15}, Lpnt{13, 9}, Lpnt{80, 61}}) {
        image zoomed(Bgr, size.x, size.y), scaled(Bgr, size.x, size.y);
        rgbzoomop zoom;
        ASSERT_EQ(image_filter(zoom, picture, {}, zoomed), 0);
        ASSERT_TRUE(scalePixels(picture, picture.rect(), scaled, scaled.rect()));
        EXPECT_EQ(zoomed, scaled) << size.x;
    }
    imgfscale nearest(ScaleQuality::Nearest);
    image doubled(Grey, 4, 2);
    bwzoomop greyNearest(ScaleQuality::Nearest);
    // Each source column fills two columns and the single row fills both, so column 2 of row 1
    // shows the second value.
    ASSERT_EQ(image_filter(greyNearest, greyRow({1, 2}), {}, doubled), 0);
    EXPECT_EQ(doubled.row(1)[2], 2);
    EXPECT_EQ(image_filter(nearest, greyRow({1, 2}), {}, doubled), -1);

    rgbturnop turn;
    image turned;
    ASSERT_EQ(image_filter(turn, picture, Lrect{5, 6, 15, 10}, turned), 0);
    EXPECT_EQ(turned.size(), (Lpnt{10, 4}));
    // In a 10 x 4 area that starts at (5, 6), result (x, y) comes from source (14 - x, 9 - y).
    EXPECT_EQ(turned.pixel(0, 0), picture.pixel(14, 9));
    EXPECT_EQ(turned.pixel(9, 3), picture.pixel(5, 6));
    EXPECT_EQ(turned.pixel(2, 1), picture.pixel(12, 8));
}

TEST(Drawing, LinesIncludeBothEndsAndStayInsideTheArea) {
    const image black(Grey, 8, 8);
    bwlineop line;
    // The line rises 2 over 5 columns, 0.4 a step: 1, 1.4, 1.8, 2.2, 2.6, 3 round to rows 1, 1, 2,
    // 2, 3, 3.
    line.config({1, 1}, {6, 3}, rgb(255, 255, 255));
    image drawn;
    ASSERT_EQ(image_filter(line, black, {}, drawn), 0);
    for (const auto& [x, y] : {std::pair{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}})
        EXPECT_EQ(drawn.row(y)[x], 255) << x << ", " << y;
    bwstatop count;
    image_analyze(count, drawn);
    // The sum proves that no pixel beyond those six was set.
    EXPECT_EQ(count.sum(), 6u * 255);

    image part = filled(Grey, 8, 8, rgb(9, 9, 9));
    // The operator copies the source area and then draws on it: (0, 0) turns black, (3, 2) is on
    // the line, and (4, 2) is outside and keeps its 9.
    ASSERT_EQ(image_filter(line, black, Lrect{0, 0, 4, 8}, part, Lrect{0, 0, 4, 8}), 0);
    EXPECT_EQ(part.row(2)[3], 255);
    EXPECT_EQ(part.row(2)[4], 9);
    EXPECT_EQ(part.row(0)[0], 0);

    rgbrectop rectangle;
    // The rectangle is half-open, so its last corner is (4, 3). Only the outline is drawn; (2, 2)
    // inside stays blue.
    rectangle.config({1, 1, 5, 4}, rgb(255, 0, 0));
    image framed = filled(Bgr, 6, 6, rgb(0, 0, 255));
    ASSERT_EQ(image_filter(rectangle, framed, {}, framed), 0);
    EXPECT_EQ(framed.pixel(1, 1), rgb(255, 0, 0));
    EXPECT_EQ(framed.pixel(4, 3), rgb(255, 0, 0));
    EXPECT_EQ(framed.pixel(2, 2), rgb(0, 0, 255));
    EXPECT_EQ(framed.pixel(5, 4), rgb(0, 0, 255));

    Mrcrd lines(Rcrddscr{{"Start", FieldType::Lpnt}, {"End", FieldType::Lpnt}, {"Color", FieldType::Rgb24}});
    // Start and end are the same, which still draws one pixel, and the colour left unset is drawn
    // as black.
    lines.append().set(Field<Lpnt>{"Start"}, Lpnt{0, 5}).set(Field<Lpnt>{"End"}, Lpnt{0, 5});
    lines.append()
        .set(Field<Lpnt>{"Start"}, Lpnt{5, 0})
        .set(Field<Lpnt>{"End"}, Lpnt{5, 2})
        .set(Field<rgb24>{"Color"}, rgb(0, 9, 0));
    rgblineop many;
    ASSERT_EQ(many.config(lines), 0);
    ASSERT_EQ(image_filter(many, framed, {}, framed), 0);
    EXPECT_EQ(framed.pixel(0, 5), rgb(0, 0, 0));
    EXPECT_EQ(framed.pixel(5, 2), rgb(0, 9, 0));
    // Records without an end field cannot describe lines and are refused.
    EXPECT_EQ(many.config(Mrcrd(Rcrddscr{{"Start", FieldType::Lpnt}})), -1);
}

TEST(Binary, ExclusiveOrOfTwoDilationsIsARing) {
    image dot(Grey, 7, 7);
    dot.setPixel(3, 3, rgb(255, 255, 255));
    bwmaxop grow;
    image inner, outer;
    grow.config(1, 1);
    image_filter(grow, dot, {}, inner);
    grow.config(2, 2);
    image_filter(grow, dot, {}, outer);
    bwxorop exclusive;
    // outer is both second operand and result. The 3 x 3 square lies inside the 5 x 5 one, so its
    // 9 pixels cancel and 16 remain.
    ASSERT_EQ(image_filter(exclusive, inner, {}, outer), 0);
    bwstatop count;
    image_analyze(count, outer);
    EXPECT_EQ(count.sum(), (25u - 9u) * 255);
    EXPECT_EQ(outer.row(3)[3], 0);
    EXPECT_EQ(outer.row(1)[1], 255);
}

} // namespace
} // namespace vorn
