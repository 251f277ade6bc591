/*
 * Checks the image operators, the error functions and the record form of the reference on images
 * small enough to work out by hand. Pictures are built from text or filled with one colour, and
 * results are turned back into text, so an expected image can be read in the source. The box
 * filter is the exception: it is compared with a slow, direct calculation over random images,
 * areas and settings.
 */
#include "ifaces/dov_ifc/image/error_functions.hpp"
#include "ifaces/dov_ifc/image/types.hpp"
#include "platform/vorn/values/image_ops.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace vorn;
using enum ImageKind;

constexpr rgb24 paper = rgb(9, 9, 9);

image filled(ImageKind kind, int32_t width, int32_t height, rgb24 colour = paper) {
    image picture(kind, width, height);
    fillPixels(picture, picture.rect(), colour);
    return picture;
}

/// An error image that is 1 at every '#'.
image errors(const Mstr& rows) {
    // The first row sets the width, so there must be at least one row and all rows need the same
    // length.
    image picture(Grey, int32_t(rows[0].size()), int32_t(rows.size()));
    for (int32_t y = 0; y < picture.height(); ++y)
        std::ranges::transform(rows[y], picture.writableRow(y).begin(), [](char c) { return c == '#'; });
    return picture;
}

/// '.' for paper, 'o' for the bytes BE 00 FF and '?' for anything else.
Mstr sketch(const image& picture) {
    Mstr rows(picture.height());
    for (int32_t y = 0; y < picture.height(); ++y)
        for (const rgb24 pixel : picture.colourRow(y))
            rows[y] += pixel == paper ? '.' : pixel == rgb24{0xbe, 0x00, 0xff} ? 'o' : '?';
    return rows;
}

TEST(Reference, ComesBackFromItsRecordAndOnlyTheMasterMayBeMissing) {
    const Rcrddscr columns("CorChn:int16,CorImg:image,CorPos:lpnt,RefMax:image,RefMin:image,RefMaster:image,"
                           "RefLuminance:double,RefActSize:int32,RefSize:int32,Timestamp:uint32");
    // The four images differ in kind or width, so two swapped columns would show up in the
    // comparison. The timestamp is above the largest int32_t, so it survives only as an unsigned
    // value.
    dovreference ref{
        3, filled(Grey, 1, 1), {4, 5}, filled(Bgr, 2, 1), filled(Bgr, 3, 1), filled(Bgr, 4, 1), {}, 99.5, 6,
        7, 4'000'000'000};
    // Starts with three rows to show that saving cuts the record down to one.
    Mrcrd record(columns, 3);
    ASSERT_TRUE(ref.to_mrcrd(record));
    EXPECT_EQ(record.size(), 1);
    dovreference loaded;
    // A record with the right columns but no row cannot be loaded.
    EXPECT_FALSE(loaded.from_mrcrd(Mrcrd(columns)));
    ASSERT_TRUE(loaded.from_mrcrd(record));
    EXPECT_EQ(loaded, ref);

    // Leaves out one column at a time. Loading starts from a filled reference, so an empty
    // RefMaster proves that the missing column cleared the old image. Saving accepts no gap, not
    // even that one.
    for (const Column& missing : columns) {
        std::vector<Column> others(columns.begin(), columns.end());
        std::erase(others, missing);
        Mrcrd partial{Rcrddscr(others)};
        partial.appendAll(record);
        loaded = ref;
        EXPECT_EQ(loaded.from_mrcrd(partial), missing.name == "RefMaster");
        EXPECT_EQ(loaded.RefMaster.empty(), missing.name == "RefMaster");
        EXPECT_FALSE(ref.to_mrcrd(partial));
    }
}

TEST(MinMax, WorkByteByByteInsideTheFittedAreas) {
    const image src(Bgr, 2, 1, mdata{0, 0, 0, 1, 50, 9});
    image low = filled(Bgr, 2, 1);
    image high = low;
    dovminop minimum;
    dovmaxop maximum;
    // The source area starts at the second pixel and is cut to it alone, so only the first
    // destination pixel changes: 1, 50, 9 against 9, 9, 9 leaves 1, 9, 9.
    EXPECT_EQ(image_filter(minimum, src, Lrect{1, 0, 5, 5}, low), 0);
    EXPECT_EQ(image_filter(maximum, src, {}, high), 0);
    EXPECT_EQ(low, image(Bgr, 2, 1, mdata{1, 9, 9, 9, 9, 9}));
    EXPECT_EQ(high, image(Bgr, 2, 1, mdata{9, 9, 9, 9, 50, 9}));
    // A grey source gives a negative answer, and the destination keeps its bytes.
    EXPECT_LT(image_filter(minimum, filled(Grey, 2, 1), {}, low), 0);
    EXPECT_EQ(low, image(Bgr, 2, 1, mdata{1, 9, 9, 9, 9, 9}));
}

uint8_t plainBoxFilter(const image& src, Lpnt at, const dovrectop& op) {
    int64_t sum = 0;
    for (int32_t y = at.y - op.ry; y <= at.y + op.ry; ++y)
        for (int32_t x = at.x - op.rx; x <= at.x + op.rx; ++x)
            sum += src.row(std::clamp(y, 0, src.height() - 1))[std::clamp(x, 0, src.width() - 1)];
    const int64_t count = (2 * op.rx + 1) * (2 * op.ry + 1);
    // Dividing by 100 and then by the count cuts to the same whole number as one division by their
    // product, which is how the operator does it.
    const int64_t value = (sum + int64_t(double(count) * op.offset)) * int64_t(op.gain * 100) / 100 / count;
    return uint8_t(std::clamp<int64_t>(value, 0, 255));
}

TEST(RectOp, EqualsAPlainBoxSumWithRepeatedBorders) {
    std::mt19937 random(1);
    const auto between = [&](int32_t low, int32_t high) { return std::uniform_int_distribution(low, high)(random); };
    // The corners may lie outside the image, and the left edge may even lie right of the right
    // one, so cut and empty areas are covered too.
    const auto anyRect = [&] { return Lrect{between(-2, 5), between(-2, 5), between(3, 15), between(3, 15)}; };
    for (int round = 0; round < 500; ++round) {
        image src(Grey, between(1, 14), between(1, 14));
        std::ranges::generate(src.writableBytes(), [&] { return between(0, 255); });
        // Gains start at 0.001; those below 0.01 count as 0 and give black.
        const dovrectop op{between(0, 8), between(0, 8), between(-1500, 500) / 10.0, between(1, 3000) / 1000.0};
        const Lrect from = anyRect();
        const Lrect to = anyRect();

        // The expected picture is finished before the operator runs, because the operator then
        // writes into its own source.
        image expected = src;
        const FittedAreas areas = area_fit(from, src.rect(), to, src.rect());
        for (int32_t y = 0; y < areas.to.height(); ++y)
            for (int32_t x = 0; x < areas.to.width(); ++x)
                writableAreaRow(expected, areas.to, y)[x] = plainBoxFilter(src, areas.from.origin() + Lpnt{x, y}, op);
        ASSERT_TRUE(op.exec(src, from, src, to));
        ASSERT_EQ(src, expected) << "round " << round;
    }
}

TEST(RectOp, LargeWindowsAndGainsDoNotOverflow) {
    const image src = filled(Grey, 3, 3, rgb(100, 100, 100));
    // The first window has 4001 * 4001 = 16008001 pixels, all 100 after the border is repeated,
    // and gain 2 makes 200. The other two cases overflow the product: equal signs end at 255,
    // opposite signs at 0.
    const std::pair<dovrectop, int> cases[] = {
        {{2000, 2000, 0, 2}, 200}, {{1, 1, 0, HUGE_VAL}, 255}, {{1, 1, -1e30, 1e30}, 0}};
    image dst(Grey, 3, 3);
    for (const auto& [op, expected] : cases) {
        ASSERT_TRUE(op.exec(src, {}, dst, {}));
        EXPECT_EQ(dst.pixel(0, 0).red, expected);
    }
    EXPECT_FALSE((dovrectop{-1, 0}.exec(src, {}, dst, {})));
    // Each side alone would be 2^32 - 1 pixels, so the window is refused before anything is
    // summed.
    EXPECT_FALSE((dovrectop{INT32_MAX, INT32_MAX}.exec(src, {}, dst, {})));
    EXPECT_FALSE(dovrectop().exec(filled(Bgr, 3, 3), {}, dst, {}));
}

TEST(Overlay, DrawsTheShiftAsALineWithAMarkedCentre) {
    // A shift of 0.4 or -0.7 rounds to 0 and leaves just the centre with its markers. The shift
    // (2, 1) ends at (4, 3), while 2.5 rounds to 3, reaches column 5 of a 5-pixel image and draws
    // nothing.
    const std::pair<Dpnt, Mstr> cases[] = {
        {{0, 0}, {".....", ".....", ".....", ".....", "....."}},
        {{0.4, 0}, {".....", "..o..", "..o..", "..o..", "....."}},
        {{-0.7, 0}, {".....", "..o..", "..o..", "..o..", "....."}},
        {{2, 1}, {".....", "..o..", "..oo.", "..o.o", "....."}},
        {{-1.5, -2.5}, {".o...", "..o..", ".ooo.", ".....", "....."}},
        {{2.5, 0}, {".....", ".....", ".....", ".....", "....."}},
    };
    for (const auto& [shift, expected] : cases) {
        image dst(Bgr, 5, 5);
        const dovoverlayop op{shift, dovimgfunc::outlineColour};
        ASSERT_TRUE(op.exec(filled(Bgr, 5, 5), {}, image(Grey, 5, 5), {}, dst, {}));
        EXPECT_EQ(sketch(dst), expected) << shift;
    }
}

TEST(Overlay, TheMaskStaysOnItsPixelsWhenTheTargetCutsThem) {
    const dovoverlayop op{.maskcolour = dovimgfunc::outlineColour};
    image dst(Bgr, 4, 1);
    EXPECT_FALSE(op.exec(filled(Bgr, 4, 1), {}, errors({"#.#"}), {}, dst, {}));
    // The target starts at -1, so the first source column is lost. The set mask pixel is third in
    // its area and lands on column 1; column 3 receives no source pixel and keeps its old value,
    // shown as '?'.
    ASSERT_TRUE(op.exec(filled(Bgr, 4, 1), {}, errors({"#..#."}), Lrect{1, 0, 5, 1}, dst, Lrect{-1, 0, 9, 1}));
    EXPECT_EQ(sketch(dst), Mstr{".o.?"});
}

TEST(ErrorFunctions, RatingIsTheShareOfSoundPixels) {
    EXPECT_EQ(dovimgfunc::rate_error(image()), 1.0);
    EXPECT_EQ(dovimgfunc::rate_error(errors({"#.", ".."})), 0.75);
    // The grey value here is 9, so any value other than 0 counts as an error, not just 1.
    EXPECT_EQ(dovimgfunc::rate_error(filled(Grey, 2, 2)), 0.0);
}

TEST(ErrorFunctions, TheCentreIsThatOfTheFirstLargestFourConnectedRegion) {
    // The diagonal of three pixels would win if corners connected. With four neighbours the
    // largest regions have two pixels, and the upper one is found first.
    const image error = errors({"#....##.", ".#......", "..#....#", "#......#"});
    // Centres are measured from pixel edges: columns 5 and 6 span 5 to 7, which gives 6.0, and row
    // 0 gives 0.5.
    EXPECT_EQ(dovimgfunc::find_error_center(error), (Dpnt{6.0, 0.5}));
    EXPECT_EQ(dovimgfunc::find_error_center(image(Grey, 3, 3)), Dpnt());
    EXPECT_FALSE(dovimgfunc::find_error_center(image(Bgr, 3, 3)));
    EXPECT_EQ(dovimgfunc::find_error_cliprect(error, 3, 3), (Lrect{5, 0, 8, 3}));
    // Centred on 6, six columns would run from 3 to 9, so the rectangle is moved back to end at 8.
    EXPECT_EQ(dovimgfunc::find_error_cliprect(error, 6, 1), (Lrect{2, 1, 8, 2}));
    EXPECT_EQ(dovimgfunc::find_error_cliprect(error, 20, 20), error.rect());
}

TEST(ErrorFunctions, TheOutlineKeepsItsMarginAndSkipsErrorsAtTheEdgeOfAClip) {
    const image error = errors({"...........", "...........", "...#......#", "...........", "..........."});
    const image src = filled(Bgr, 11, 5);
    image out;
    ASSERT_TRUE(dovimgfunc::draw_error(src, error, {}, {1, 0}, {1, 1}, out));
    // One clear column stays on each side of the error at column 3, and none above or below. The
    // frame around column 10 is cut by the image border.
    EXPECT_EQ(sketch(out), (Mstr{"...........", ".ooooo..ooo", ".o...o..o..", ".ooooo..ooo", "..........."}));
    ASSERT_TRUE(dovimgfunc::draw_error(src, error, Lrect{1, 1, 11, 4}, {1, 0}, {1, 1}, out));
    // Coordinates are now relative to the clip. The error at column 10 falls on the last column of
    // the clip and gets no outline.
    EXPECT_EQ(sketch(out), (Mstr{"ooooo.....", "o...o.....", "ooooo....."}));
    EXPECT_FALSE(dovimgfunc::draw_error(filled(Bgr, 5, 5), error, {}, {}, {1, 1}, out));
    EXPECT_FALSE(dovimgfunc::draw_error(error, error, {}, {}, {1, 1}, out));

    // The failed calls left the previous result in `out`, which now serves as source and
    // destination. The area is cut to the three rows of that picture, leaving 3 x 2 pixels.
    ASSERT_TRUE(dovimgfunc::draw_reference(out, Lrect{3, 1, 6, 9}, out));
    EXPECT_EQ(sketch(out), (Mstr{".o.", "oo."}));
}

} // namespace
