// The pixels that one large region has in the row labelled last. They are followed downwards 64 at a time, which
// spares RunLabeling nearly all the runs of a noisy image.
#pragma once

#include "platform/pixkit/bit_image.hpp"

#include <algorithm>

namespace pixkit {

class FloodFront {
public:
    using Word = BitImage::Word;

    /// Empties the front.
    void resize(int width) {
        mFront.resize(width, 1);
        mNext.resize(width, 1);
        mBelow.resize(width, 1);
    }

    const Word* words() const { return mFront.row(0); }

    /// Adds the columns [left, right).
    void add(int left, int right) {
        BitImage::forEachMask(left, right, [&](int i, Word columns) { mFront.row(0)[i] |= columns; });
    }

    /// Whether the front touches the columns [left, right) of a neighbouring row. Without a branch where the columns
    /// and those beside them lie in two words at most.
    bool touches(int left, int right) const {
        const int from = std::max(left - 1, 0), to = right; // the last column that touches, in the frame at most
        const int first = from / BitImage::wordBits, last = to / BitImage::wordBits;
        const Word* front = mFront.row(0);
        const Word low = front[first] & BitImage::allBits << from % BitImage::wordBits;
        const Word high = front[last] & BitImage::allBits >> (BitImage::wordBits - 1 - to % BitImage::wordBits);
        Word contact = first == last ? low & high : low | high;
        for (int i = first + 1; i < last; ++i)
            contact |= front[i];
        return contact != 0;
    }

    /// Moves on to the next row: takes the runs that it reaches out of `row`, and becomes them. Most of those that it
    /// does not touch are reached by way of the row `below`.
    void advance(Word* row, const Word* below) {
        follow(mFront, row, mNext);
        follow(mNext, below, mBelow);
        follow(mBelow, row, mFront);
        Word* front = mFront.row(0);
        const Word* touched = mNext.row(0);
        for (int i = 0, words = mFront.wordsPerRow(); i < words; ++i) {
            front[i] |= touched[i];
            row[i] &= ~front[i];
        }
    }

private:
    /// Makes `to` the runs of `row` that touch `from`. The frames of both images are clear.
    static void follow(const BitImage& from, const Word* row, BitImage& to);

    BitImage mFront;
    BitImage mNext;  ///< of use only within advance()
    BitImage mBelow; ///< likewise
};

} // namespace pixkit
