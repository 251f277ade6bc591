// An image of one bit per pixel, 64 pixels to a word, the leftmost in the lowest bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixkit {

/// A frame of clear pixels surrounds the image, so that a pixel's neighbours are read without a test: rows -1 and
/// height() and, in each row, the words -1 and wordsPerRow(). Writers keep it clear, like the bits beyond width().
class BitImage {
public:
    using Word = std::uint64_t;
    static constexpr int wordBits = 64;
    static constexpr Word allBits = ~Word{0};
    /// Words that may be read past the frame's last word, as a vector of words that starts in the frame reads them.
    static constexpr int readSlack = 8;

    /// Clears all pixels. Memory is kept when the image shrinks.
    void resize(int width, int height) {
        mWords.assign(std::size_t(wordsFor(width) + 2) * (height + 2) + readSlack, 0);
        mWidth = width;
        mHeight = height;
    }

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int wordsPerRow() const { return wordsFor(mWidth); }

    Word* row(int y) { return mWords.data() + offsetOf(y); }
    const Word* row(int y) const { return mWords.data() + offsetOf(y); }

    bool test(int x, int y) const { return (row(y)[x / wordBits] >> (x % wordBits)) & 1; }
    void set(int x, int y) { row(y)[x / wordBits] |= Word{1} << (x % wordBits); }

    /// Calls `visit(index, columns)` for each word that holds some of the columns [left, right), which are not none.
    template <class Visit>
    static void forEachMask(unsigned left, unsigned right, Visit visit) {
        const int last = (right - 1) / wordBits;
        Word inside = allBits << left % wordBits;
        for (int i = left / wordBits; i <= last; ++i, inside = allBits) {
            if (i == last)
                inside &= allBits >> (wordBits - 1 - (right - 1) % wordBits);
            visit(i, inside);
        }
    }

    /// The same with the pixels of row `y` in those columns.
    template <class Visit>
    void forEachWord(int y, unsigned left, unsigned right, Visit visit) const {
        const Word* words = row(y);
        forEachMask(left, right, [&](int i, Word columns) { visit(i, words[i] & columns); });
    }

    /// A word of a row and, in the same bit positions, each pixel's neighbours.
    struct Neighbours {
        explicit Neighbours(const Word* word)
            : left(word[0] << 1 | word[-1] >> (wordBits - 1)),
              middle(word[0]),
              right(word[0] >> 1 | word[1] << (wordBits - 1)) {}

        Word left, middle, right;
    };

private:
    static int wordsFor(int width) { return (width + wordBits - 1) / wordBits; }
    std::size_t offsetOf(int y) const { return std::size_t(y + 1) * (wordsPerRow() + 2) + 1; }

    std::vector<Word> mWords;
    int mWidth = 0;
    int mHeight = 0;
};

} // namespace pixkit
