/*
 * Checks how image_filter treats its operators, with copying, adding, subtracting and maximum
 * filters as examples. Patterned pictures from numbered show where a pixel came from, flat ones
 * from filled show what arithmetic did to it. The tests go from the settling of areas and kinds,
 * through saturating sums, to filtering an image into itself. A return of 0 means success, even
 * when the areas leave nothing to do, and -1 a refusal that leaves the destination as it was.
 */
#include "platform/vorn/images/arithmetic.hpp"
#include "platform/vorn/images/window.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using enum ImageKind;

image filled(ImageKind kind, int32_t width, int32_t height, rgb24 colour) {
    image picture(kind, width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.setPixel(x, y, colour);
    return picture;
}

image numbered(ImageKind kind, int32_t width, int32_t height) {
    image picture(kind, width, height);
    auto bytes = picture.writableBytes();
    // i * 7 alone would repeat after 256 bytes; i / 13 breaks that period, so a pixel fetched from
    // a wrong place is likelier to differ.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 13);
    return picture;
}

TEST(ImageFilter, AnEmptyDestinationTakesTheSizeOfTheSourceArea) {
    const image picture = numbered(Bgr, 64, 48);
    image copy;
    rgbcpyop op;
    EXPECT_EQ(image_filter(op, picture, Lrect{10, 10, 30, 20}, copy), 0);
    ASSERT_EQ(copy.kind(), Bgr);
    EXPECT_EQ(copy.size(), (Lpnt{20, 10}));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(copy.pixel(x, y), picture.pixel(10 + x, 10 + y));

    image beyond;
    // The area is cut to {60, 0, 64, 5} first, so the new image is 4 x 5 and its pixel (3, 4) is
    // source pixel (63, 4).
    EXPECT_EQ(image_filter(op, picture, Lrect{60, -5, 80, 5}, beyond), 0);
    EXPECT_EQ(beyond.size(), (Lpnt{4, 5}));
    EXPECT_EQ(beyond.pixel(3, 4), picture.pixel(63, 4));
}

TEST(ImageFilter, AnImageOfTheWrongKindIsRefusedAndNothingIsWritten) {
    const image grey = numbered(Grey, 8, 8);
    const image colour = numbered(Bgr, 8, 8);
    image destination = filled(Bgr, 8, 8, rgb(1, 2, 3));
    const image before = destination;
    rgbcpyop copy;
    EXPECT_EQ(image_filter(copy, grey, {}, destination), -1);
    EXPECT_EQ(destination, before);

    image greyDestination = grey;
    EXPECT_EQ(image_filter(copy, colour, {}, greyDestination), -1);
    EXPECT_EQ(greyDestination, grey);

    image empty;
    // A refusal must not give an empty destination a size either.
    EXPECT_EQ(image_filter(copy, grey, {}, empty), -1);
    EXPECT_TRUE(empty.empty());
}

TEST(ImageFilter, AreasAreLaidOnEachOtherAndCutToBothImages) {
    const image source = numbered(Grey, 10, 10);
    image destination = filled(Grey, 6, 6, rgb(9, 9, 9));
    bwcpyop copy;
    // The areas are 8 x 7 and 2 x 5, so 2 x 5 pixels are copied, corner to corner: source (2, 3)
    // lands on (4, 1), which gives the offsets x - 2 and y + 2 below.
    EXPECT_EQ(image_filter(copy, source, Lrect{2, 3, 10, 10}, destination, Lrect{4, 1, 6, 6}), 0);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const bool written = x >= 4 && y >= 1;
            ASSERT_EQ(destination.pixel(x, y), written ? source.pixel(x - 2, y + 2) : rgb(9, 9, 9)) << x << "," << y;
        }
    // An area wholly outside the source leaves no pixels to copy, which still counts as success.
    EXPECT_EQ(image_filter(copy, source, Lrect{20, 20, 30, 30}, destination), 0);
}

TEST(Arithmetic, AddAndSubtractSaturateInEveryChannel) {
    struct Case {
        rgb24 destination, source;
        rgb24 sum, difference;
    };
    // The difference is destination minus source: 200 - 100 leaves 100 but 50 - 100 stops at 0,
    // while 200 + 100 stops at 255.
    const Case cases[] = {
        {rgb(200, 100, 50), rgb(100, 100, 100), rgb(255, 200, 150), rgb(100, 0, 0)},
        {rgb(50, 100, 150), rgb(100, 100, 100), rgb(150, 200, 250), rgb(0, 0, 50)},
        {rgb(255, 0, 1), rgb(255, 0, 255), rgb(255, 0, 255), rgb(0, 0, 0)},
    };
    // Wide enough that both the vector loop and the rest run.
    for (const Case& c : cases) {
        const image source = filled(Bgr, 37, 3, c.source);
        image sum = filled(Bgr, 37, 3, c.destination);
        // Copied before the addition runs, so that both operators start from c.destination.
        image difference = sum;
        rgbaddop add;
        rgbsubop subtract;
        ASSERT_EQ(image_filter(add, source, {}, sum), 0);
        ASSERT_EQ(image_filter(subtract, source, {}, difference), 0);
        EXPECT_EQ(sum, filled(Bgr, 37, 3, c.sum));
        EXPECT_EQ(difference, filled(Bgr, 37, 3, c.difference));
    }
}

TEST(Arithmetic, AnImageAddedToItselfDoublesOnce) {
    image picture = filled(Grey, 40, 2, rgb(60, 60, 60));
    // This copy must stay at 60: writing picture in place may not reach it.
    const image before = picture;
    bwaddop add;
    ASSERT_EQ(image_filter(add, picture, {}, picture), 0);
    EXPECT_EQ(picture, filled(Grey, 40, 2, rgb(120, 120, 120)));
    EXPECT_EQ(before, filled(Grey, 40, 2, rgb(60, 60, 60)));
}

/// Keeps what it was given, as an operator that works in steps would.
class keepingop : public img2op {
public:
    keepingop() : img2op(ImageKind::Grey) {}
    int32_t exec(const image& s, const Lrect&, image& d, const Lrect&) override {
        source = &s;
        destination = &d;
        return 0;
    }
    const image* source = nullptr;
    const image* destination = nullptr;
};

TEST(ImageFilter, AnOperatorGetsTheCallersImagesUnlessTheyAreOne) {
    const image source = numbered(Grey, 4, 4);
    // Equal pixels do not make the two one image; they are still separate objects, and the
    // operator must see both addresses.
    image destination = source;
    keepingop keeping;
    ASSERT_EQ(image_filter(keeping, source, {}, destination), 0);
    EXPECT_EQ(keeping.source, &source);
    EXPECT_EQ(keeping.destination, &destination);

    // In place, a window filter still reads the pixels as they were before.
    image row(Grey, 5, 1);
    row.setPixel(2, 0, rgb(200, 200, 200));
    const image before = row;
    bwmaxop maximum;
    // A 3 x 1 window turns 0 0 200 0 0 into 0 200 200 200 0. If pixels already written were read
    // again, the 200 would spread to the last one.
    maximum.config(1, 0);
    ASSERT_EQ(image_filter(maximum, row, {}, row), 0);
    EXPECT_EQ(row.row(0)[0], 0);
    EXPECT_EQ(row.row(0)[1], 200);
    EXPECT_EQ(row.row(0)[3], 200);
    EXPECT_EQ(row.row(0)[4], 0);
    EXPECT_EQ(before.row(0)[1], 0);
}

} // namespace
} // namespace vorn
