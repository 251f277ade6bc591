/*
 * Reduces each 64 pixels of a gray image to the value they share, or to mixed, and compares pixels
 * only for mixed words. The summary comes from assign; compare goes back to the image itself,
 * which therefore has to outlive the queries.
 */
#include "platform/pixkit/value_words.hpp"

#include <array>
#include <bit>

namespace pixkit {
namespace {

constexpr int wordBits = BitImage::wordBits;

} // namespace

void ValueWords::assign(const gray8c_view_t& image) {
    mImage = image;
    const int width = image.width();
    mWordsPerRow = (width + wordBits - 1) / wordBits;
    // From 1 to 64 pixels: a width of 130 makes three words with 2 pixels in the last, and the
    // mask 3. A full word is handled apart, because shifting a 64-bit value by 64 is undefined.
    const int rest = width - (mWordsPerRow - 1) * wordBits;
    mLastWord = rest == wordBits ? BitImage::allBits : (Word{1} << rest) - 1;
    mShared.resize(std::size_t(mWordsPerRow) * image.height() + BitImage::readSlack);
    std::uint16_t* shared = mShared.data();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* values = row_data(image, y);
        for (int x = 0; x < width; x += wordBits) {
            const int pixels = std::min(wordBits, width - x);
            // Collects every bit in which a pixel differs from the word's first, so it stays 0
            // only if all are equal.
            std::uint8_t differ = 0;
            for (int i = 0; i < pixels; ++i)
                differ |= values[x + i] ^ values[x];
            *shared++ = differ == 0 ? values[x] : mixed;
        }
    }
}

ValueWords::Word ValueWords::compare(int y, int word, std::uint8_t value) const {
    const std::uint8_t* values = row_data(mImage, y) + word * wordBits;
    std::array<std::uint8_t, wordBits> lastOfRow;
    // A short last word is copied so that nothing past the row is read. The filler ~value can
    // never equal value, which keeps the bits beyond the end clear.
    if (const int rest = mImage.width() - word * wordBits; rest < wordBits) {
        std::fill(std::copy_n(values, rest, lastOfRow.begin()), lastOfRow.end(), std::uint8_t(~value));
        values = lastOfRow.data();
    }
    std::array<std::uint8_t, wordBits> equal;
    for (int bit = 0; bit < wordBits; ++bit)
        equal[bit] = values[bit] == value;

    static_assert(std::endian::native == std::endian::little);
    // Byte k is 0 or 1 at bit 8k, and the factor's bit 56 - 7k lifts it to bit 56 + k. Byte 3, for
    // example, goes from bit 24 by 35 to bit 59, which the shift by 56 leaves as bit 3. No two
    // partial products meet in one bit, so nothing carries.
    constexpr Word gather = 0x0102040810204080; // moves the low bit of each byte into the product's highest byte
    const auto groups = std::bit_cast<std::array<Word, 8>>(equal);
    Word pixels = 0;
#pragma GCC unroll 8
    for (int group = 0; group < 8; ++group)
        pixels |= groups[group] * gather >> 56 << 8 * group;
    return pixels;
}

} // namespace pixkit
