/*
 * Checks images from their shared pixel storage up to scaling, conversion, image stores and BMP
 * files. Most cases start from small ramps, whose bytes count up from 1, so that an expected
 * result shows which source pixel went where. Operations take a source and a target area, and both
 * are clipped together so that the picture does not shift. The file tests use a temporary folder,
 * while the decoder tests assemble files from hexadecimal digits.
 */
#include "platform/testing/files.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "platform/vorn/values/test/samples.hpp"
#include "platform/vorn/values/text.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vorn {
namespace {

using enum ImageKind;
using samples::ramp;

// The height follows from the number of pixels, which must be a multiple of the width; a width of
// 0 would divide by zero.
image grey(int32_t width, const mdata& pixels) {
    return {Grey, width, int32_t(pixels.size()) / width, pixels};
}

mdata bytesOf(const image& picture) {
    return {picture.bytes().begin(), picture.bytes().end()};
}

TEST(Image, RedefinitionGivesBlackOrFailsWithoutChange) {
    image picture = ramp(Bgr, 2, 2);
    EXPECT_FALSE(picture.redef(Bgr, -1, 2));
    EXPECT_FALSE(picture.redef(Bgr, INT32_MAX, INT32_MAX));
    // 65536 * 65536 is 2^32, which becomes 0 in 32-bit arithmetic and would pass for a tiny image.
    EXPECT_FALSE(picture.redef(Grey, 65536, 65536));
    EXPECT_FALSE(picture.redef(ImageKind(2), 1, 1));
    EXPECT_EQ(picture, ramp(Bgr, 2, 2));
    // Bytes are stored blue, green, red: the second pixel is 4, 5, 6 and reads as red 6, green 5,
    // blue 4.
    EXPECT_EQ(picture.pixel(1, 0), rgb(6, 5, 4));
    EXPECT_TRUE(picture.redef(Bgr, 2, 2));
    EXPECT_EQ(bytesOf(picture), mdata(12));
}

TEST(Image, PixelsAreCopiedOnlyWhenSharedOnesAreWritten) {
    image first = ramp(Grey, 2, 1);
    const uint8_t* pixels = first.bytes().data();
    image second = first;
    EXPECT_EQ(second.bytes().data(), pixels);
    second.writableBytes()[0] = 9;
    EXPECT_EQ(bytesOf(first), (mdata{1, 2}));
    EXPECT_EQ(bytesOf(second), (mdata{9, 2}));
    // Once the second image has its own pixels, the first is the sole owner again and writes in
    // place, at the old address.
    EXPECT_EQ(first.writableBytes().data(), pixels);
}

TEST(Image, AWriterNeverDisturbsReadersOnOtherThreads) {
    image picture(Grey, 64, 64);
    for (int round = 0; round < 100; ++round) {
        // The copy is made before the thread starts, so it must show the value of this round
        // however late it is read. Clearing it drops the shared pixels while the writer may be
        // testing for sole ownership. The thread is joined at the end of each round.
        std::jthread reader([copy = picture, round]() mutable {
            EXPECT_EQ(bytesOf(copy), mdata(64 * 64, uint8_t(round)));
            copy.clear();
        });
        if (round % 2)
            std::this_thread::yield();
        std::ranges::fill(picture.writableBytes(), round + 1);
    }
}

TEST(ImageOps, AreasAreFittedWithoutShiftingThePicture) {
    const Lrect bounds{0, 0, 10, 10};
    // Cutting 2 columns off the source moves the target's left edge from 1 to 3, and cutting 3
    // rows off the target moves the source's top from 0 to 3. The common size left is 3 by 5.
    EXPECT_EQ(area_fit({-2, 0, 8, 8}, bounds, {1, -3, 6, 20}, bounds), (FittedAreas{{0, 3, 3, 8}, {3, 0, 6, 5}}));
    EXPECT_EQ(area_fit(bounds, bounds, {10, 0, 20, 10}, bounds), FittedAreas());
    EXPECT_EQ(area_fit({INT32_MIN, 0, INT32_MAX, 5}, bounds, bounds, bounds), FittedAreas());
}

TEST(ImageOps, CopyIsClippedAgainstBothImagesAndMayOverlap) {
    image target = grey(3, mdata(6, 9));
    // The source loses its column -1 and the target its row -1, so the only pixel left is the
    // source's (0, 1), value 3, landing at (2, 0).
    EXPECT_TRUE(copyPixels(ramp(Grey, 2, 2), {-1, 0, 5, 5}, target, {1, -1, 7, 4}));
    EXPECT_EQ(bytesOf(target), (mdata{9, 9, 3, 9, 9, 9}));
    EXPECT_FALSE(copyPixels(ramp(Bgr, 2, 2), {0, 0, 2, 2}, target, target.rect()));

    image column = ramp(Grey, 1, 3);
    // Moving down by one within the same image: copying row by row from the top would read rows
    // already overwritten and give 1, 1, 1.
    copyPixels(column, column.rect(), column, {0, 1, 1, 3});
    EXPECT_EQ(bytesOf(column), (mdata{1, 1, 2}));
    EXPECT_EQ(bytesOf(crop(ramp(Bgr, 2, 2), {1, 1, 5, 5})), (mdata{10, 11, 12}));
}

TEST(ImageOps, ScalingAveragesInterpolatesOrPicks) {
    const auto scaled = [](const image& source, int32_t width, ScaleQuality quality) {
        image target(source.kind(), width, 1);
        EXPECT_TRUE(scalePixels(source, source.rect(), target, target.rect(), quality));
        return bytesOf(target);
    };
    // Halving averages blocks of 2 by 2: (0 + 20 + 40 + 60) / 4 = 30. Doubling samples at pixel
    // centres, a quarter and three quarters of the way from 0 to 100, and holds the border values
    // outside them.
    EXPECT_EQ(scaled(grey(4, {0, 20, 255, 255, 40, 60, 255, 255}), 2, ScaleQuality::Smooth), (mdata{30, 255}));
    EXPECT_EQ(scaled(grey(2, {0, 100}), 4, ScaleQuality::Smooth), (mdata{0, 25, 75, 100}));
    EXPECT_EQ(scaled(grey(2, {0, 100}), 4, ScaleQuality::Nearest), (mdata{0, 0, 100, 100}));
    EXPECT_EQ(scaled(ramp(Bgr, 3, 1), 1, ScaleQuality::Smooth), (mdata{4, 5, 6}));
}

TEST(ImageOps, ClippingDoesNotChangeTheScale) {
    const image source = ramp(Bgr, 7, 5);
    image whole(Bgr, 20, 3);
    image part(Bgr, 6, 2);
    scalePixels(source, source.rect(), whole, whole.rect());
    // The area is 20 by 3 like the whole target but starts at (-9, -1), so the first pixel of the
    // part is pixel (9, 1) of the whole. Deriving the scale from the clipped area would break the
    // match.
    scalePixels(source, source.rect(), part, {-9, -1, 11, 2});
    EXPECT_EQ(bytesOf(part), bytesOf(crop(whole, {9, 1, 15, 3})));

    image target = grey(8, mdata(8, 9));
    // Four source columns map to eight, but columns -1 and 2 do not exist; the target pixels they
    // would fill keep their 9.
    scalePixels(grey(2, {1, 2}), {-1, 0, 3, 1}, target, target.rect(), ScaleQuality::Nearest);
    EXPECT_EQ(bytesOf(target), (mdata{9, 9, 1, 1, 2, 2, 9, 9}));
}

TEST(ImageOps, ConversionWeighsTheChannels) {
    EXPECT_EQ(bytesOf(convert(image(Bgr, 2, 1, mdata{0, 0, 255, 255, 255, 255}), Grey)), (mdata{76, 255}));
    EXPECT_EQ(bytesOf(convert(grey(1, {7}), Bgr)), (mdata{7, 7, 7}));
}

TEST(ImageStore, ReadingSizesTheImageUnlessATargetAreaIsGiven) {
    rgbconst red(rgb(255, 0, 0), 2, 1);
    image picture = ramp(Grey, 5, 5);
    EXPECT_FALSE(image_read(picture, red, {}, picture.rect()));
    EXPECT_TRUE(image_read(picture, red));
    EXPECT_EQ(picture, image(Bgr, 2, 1, mdata{0, 0, 255, 0, 0, 255}));

    rgbconst blue(rgb(0, 0, 9), 5, 5);
    // With a target area the picture keeps its size of 2 by 1, and the area is cut to the one
    // pixel at (1, 0).
    EXPECT_TRUE(image_read(picture, blue, {}, Lrect{1, 0, 9, 9}));
    EXPECT_EQ(bytesOf(picture), (mdata{0, 0, 255, 9, 0, 0}));

    rgbconst impossible({}, -1, 5);
    EXPECT_FALSE(image_read(picture, impossible));
    EXPECT_FALSE(image_write(picture, red));
}

TEST(Bmp, FilesComeBackWithEveryRowPadding) {
    const test::TempDir folder;
    for (const ImageKind kind : {Grey, Bgr}) {
        // BMP rows are padded to multiples of 4 bytes. Widths 1 to 4 need 3, 2, 1 and 0 padding
        // bytes in grey, and 1, 2, 3 and 0 in colour.
        for (int32_t width = 1; width <= 4; ++width) {
            bmpstore store;
            ASSERT_TRUE(store.open(folder / "a.bmp", bmpstore::Mode::Write));
            ASSERT_TRUE(image_write(ramp(kind, 4, 3), store, Lrect{0, 1, width, 9}));
            image picture;
            ASSERT_TRUE(store.open(folder / "a.bmp"));
            ASSERT_TRUE(image_read(picture, store));
            EXPECT_EQ(picture, crop(ramp(kind, 4, 3), {0, 1, width, 3}));
            EXPECT_FALSE(image_write(picture, store)) << "open for reading";
        }
    }
}

TEST(Bmp, FileErrorsAreReported) {
    const test::TempDir folder;
    EXPECT_FALSE(bmpstore().open(folder / "missing.bmp"));
    EXPECT_FALSE(readBmp(folder.path()));
    EXPECT_FALSE(writeBmp(folder / "missing/a.bmp", ramp(Grey, 1, 1)));
    // /dev/full can be opened but refuses the data with a full-disk error, so this reaches the
    // failure of writing rather than of opening.
    EXPECT_FALSE(writeBmp("/dev/full", ramp(Grey, 1, 1)));
    EXPECT_FALSE(writeBmp(folder / "empty.bmp", image()));
}

/// A file from the hexadecimal digits of its pixel offset, of width, height, planes and bits, and of what follows.
mdata bmpFile(const Str& pixelStart, const Str& shape, const Str& rest) {
    // Numbers are little-endian. The headers take 14 + 40 = 54 bytes, so an offset of 36 puts
    // pixels directly behind them, and 3e leaves 8 bytes for a palette of two colours.
    return *fromText<mdata>("424d0000000000000000" + pixelStart + "00000028000000" + shape + Str(48, '0') + rest);
}

TEST(Bmp, ReadsTheVariantsOfOtherWriters) {
    // A positive height stores the bottom row first. In the next case feffffff is -2, meaning top
    // row first, and the fourth byte of each pixel is ignored.
    EXPECT_EQ(decodeBmp(bmpFile("36", "010000000200000001001800", "0405060001020300")), ramp(Bgr, 1, 2));
    EXPECT_EQ(decodeBmp(bmpFile("36", "01000000feffffff01002000", "010203ff040506ff")), ramp(Bgr, 1, 2));
    // One bit per pixel, highest bit first: 80 picks palette entry 1, then entry 0. The case below
    // has a palette of greys only and decodes to a grey image.
    EXPECT_EQ(decodeBmp(bmpFile("3e", "020000000100000001000100", "040506000102030080000000")), ramp(Bgr, 2, 1));
    EXPECT_EQ(decodeBmp(bmpFile("3e", "020000000100000001000100", "010101000202020040000000")), ramp(Grey, 2, 1));
}

TEST(Bmp, RefusesDamagedFiles) {
    const mdata file = encodeBmp(ramp(Grey, 3, 2));
    for (size_t size = 0; size < file.size(); ++size)
        EXPECT_FALSE(decodeBmp(std::span(file).first(size))) << size;
    // The height is INT32_MIN, which has no positive counterpart in 32 bits, so negating it there
    // would overflow.
    EXPECT_FALSE(decodeBmp(bmpFile("36", "ffffff7f0000008001001800", "00000000")));
    EXPECT_FALSE(decodeBmp(bmpFile("36", "010000000100000001000800", "00000000"))) << "no room for the palette";
}

} // namespace
} // namespace vorn
