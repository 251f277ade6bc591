// The pixels that one large region has in the row labelled last. They are followed downwards 64 at a time, which
// spares RunLabeling nearly all the runs of a noisy image.
#pragma once

#include "platform/pixkit/bit_image.hpp"

#include <algorithm>
#include <bit>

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
    /// Makes `to` the runs of `row` that touch `from`.
    static void follow(const BitImage& from, const Word* row, BitImage& to) {
        constexpr int lastBit = BitImage::wordBits - 1;
        const Word* source = from.row(0);
        Word* out = to.row(0);
        const int words = from.wordsPerRow();
        // The word carried from one step to the next stays in a register: `row` and `out` may alias, as far as the
        // compiler knows, and a value read back from memory would add its latency to each word.
        Word before = out[-1];
        for (int i = 0; i < words; ++i) {
            const BitImage::Neighbours near(source + i);
            out[i] = before = spreadRight((near.left | near.middle | near.right | before >> lastBit) & row[i], row[i]);
        }
        for (int i = 0; i < words; ++i) // without a carry, so that the compiler can vectorise it
            out[i] = spreadLeft(out[i], row[i]);
        Word after = out[words];
        for (int i = words - 1; i >= 0; --i) {
            const int lastRun = std::countl_one(row[i]);
            const Word pixels = lastRun == BitImage::wordBits ? BitImage::allBits : ~(BitImage::allBits >> lastRun);
            out[i] = after = out[i] | pixels * (after & 1);
        }
    }

    /// From each seed to the end of its run, where the carry of the addition stops.
    static Word spreadRight(Word seeds, Word runs) { return seeds | (runs & ~(runs + seeds)); }

    /// From each seed to the start of its run, in steps that double. Written out, so that the compiler vectorises
    /// the loop that calls it.
    static Word spreadLeft(Word seeds, Word runs) {
        seeds |= runs & seeds >> 1;
        runs &= runs >> 1;
        seeds |= runs & seeds >> 2;
        runs &= runs >> 2;
        seeds |= runs & seeds >> 4;
        runs &= runs >> 4;
        seeds |= runs & seeds >> 8;
        runs &= runs >> 8;
        seeds |= runs & seeds >> 16;
        runs &= runs >> 16;
        return seeds | (runs & seeds >> 32);
    }

    BitImage mFront;
    BitImage mNext;  ///< of use only within advance()
    BitImage mBelow; ///< likewise
};

} // namespace pixkit
