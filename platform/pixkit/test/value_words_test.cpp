/*
 * Checks ValueWords against the image that it was assigned, first each pixel's value, then the
 * mask of each word for several values. Random rows give mixed words, and two filled areas give
 * words of one value.
 */
#include "platform/pixkit/testing/images.hpp"
#include "platform/pixkit/value_words.hpp"

namespace pixkit::testing {
namespace {

// Words of one value and words of several, in rows of every length against the 64 pixels of a word.
TEST(ValueWords, AgreeWithTheirPixels) {
    for (const int width : {1, 63, 64, 65, 150}) {
        SCOPED_TRACE(fmt::format("width {}", width));
        RandomGray image(width, 12, width, 0, 3);
        fill_pixels(subimage_view(image.view, 0, 2, width, 4), boost::gil::gray8_pixel_t(2));
        // Begins at half the width, so that a word can change value midway: at width 150 it starts
        // at 75, which leaves word 1 mixed and word 2 all zero.
        fill_pixels(subimage_view(image.view, width / 2, 8, width - width / 2, 4), boost::gil::gray8_pixel_t(0));
        ValueWords words;
        words.assign(image.view);
        for (int y = 0; y < image.view.height(); ++y) {
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(words.value(x, y), image.view(x, y)[0]) << x << ", " << y;
            for (int word = 0; word * BitImage::wordBits < width; ++word) {
                // No pixel holds 255, so its mask has to be empty.
                for (const std::uint8_t value : {0, 1, 2, 3, 255}) {
                    BitImage::Word expected = 0;
                    // Stops at the row's end, so the expected word demands clear bits beyond it.
                    for (int bit = 0; bit < BitImage::wordBits && word * BitImage::wordBits + bit < width; ++bit)
                        expected |= BitImage::Word{image.view(word * BitImage::wordBits + bit, y)[0] == value} << bit;
                    ASSERT_EQ(words.pixelsOf(y, word, value), expected) << "word " << word << ", row " << y;
                }
            }
        }
    }
}

} // namespace
} // namespace pixkit::testing
