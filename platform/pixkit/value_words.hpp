// Which pixels of a gray image hold a value, 64 at a time, for images such as masks that hold one value over large
// areas: a word whose pixels share their value is answered without looking at them.
#pragma once

#include "platform/pixkit/bit_image.hpp"
#include "platform/pixkit/image.hpp"

#include <vector>

namespace pixkit {

class ValueWords {
public:
    using Word = BitImage::Word;
    static constexpr std::uint16_t mixed = 256; ///< beyond any value

    /// Takes the image, which must stay as it is until the next call: call it again after each change.
    void assign(const gray8c_view_t& image);

    std::uint8_t value(int x, int y) const {
        const std::uint16_t shared = mShared[std::size_t(y) * mWordsPerRow + x / BitImage::wordBits];
        return shared != mixed ? shared : row_data(mImage, y)[x];
    }

    /// The pixels of word `word` of row `y` (its pixels 64 * word onwards) that hold `value`. Bits beyond the
    /// row's end are clear.
    Word pixelsOf(int y, int word, std::uint8_t value) const {
        const std::uint16_t shared = mShared[std::size_t(y) * mWordsPerRow + word];
        if (shared != mixed)
            return shared == value ? (word == mWordsPerRow - 1 ? mLastWord : BitImage::allBits) : 0;
        return compare(y, word, value);
    }

    /// Per word of row `y`: the value that all its pixels share, or `mixed`. A vector of words that starts in the row
    /// may read on past the last row's end, by up to BitImage::readSlack entries.
    const std::uint16_t* shared(int y) const { return mShared.data() + std::size_t(y) * mWordsPerRow; }

private:
    Word compare(int y, int word, std::uint8_t value) const;

    gray8c_view_t mImage;
    int mWordsPerRow = 0;
    Word mLastWord = 0;                 ///< the pixels that the last word of a row has
    std::vector<std::uint16_t> mShared; ///< per word: the value of all its pixels, or `mixed`; then slack
};

} // namespace pixkit
