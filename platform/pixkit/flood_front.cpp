// Highway compiles this file once for each instruction set and picks the best at run time.
#include "platform/pixkit/flood_front.hpp"

#include <algorithm>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/flood_front.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using Word = BitImage::Word;
constexpr int wordBits = BitImage::wordBits;
constexpr int lastBit = wordBits - 1;

/// From each seed to the end of its run, where the carry of the addition stops; within the word.
Word spreadRight(Word seeds, Word runs) {
    return seeds | (runs & ~(runs + seeds));
}

/// From each seed to the start of its run, in steps that double; within the word. Seeds outside the runs stay.
Word spreadLeft(Word seeds, Word runs) {
    for (int step = 1; step < wordBits; step *= 2) {
        seeds |= runs & seeds >> step;
        runs &= runs >> step;
    }
    return seeds;
}

/// The same towards the high bits.
Word spreadUp(Word seeds, Word runs) {
    for (int step = 1; step < wordBits; step *= 2) {
        seeds |= runs & seeds << step;
        runs &= runs << step;
    }
    return seeds;
}

Word lowRun(Word runs) {
    return runs & ~(runs + 1);
} // the run that the word begins with

/// And the one it ends with: the bits above its highest clear bit, which is filled downwards. Where no bit is clear,
/// the word is that run; where the top bit is, there is none.
Word highRun(Word runs) {
    Word below = ~runs;
    for (int step = 1; step < wordBits; step *= 2)
        below |= below >> step;
    return ~below;
}

#if HWY_TARGET != HWY_SCALAR
template <class V>
V spreadRight(V seeds, V runs) {
    return hn::Or(seeds, hn::AndNot(hn::Add(runs, seeds), runs));
}

template <int step, class V>
void spreadLeftStep(V& seeds, V& runs) {
    seeds = hn::Or(seeds, hn::And(runs, hn::ShiftRight<step>(seeds)));
    runs = hn::And(runs, hn::ShiftRight<step>(runs));
}

template <class V>
HWY_INLINE V spreadLeft(V seeds, V runs) {
    spreadLeftStep<1>(seeds, runs);
    spreadLeftStep<2>(seeds, runs);
    spreadLeftStep<4>(seeds, runs);
    spreadLeftStep<8>(seeds, runs);
    spreadLeftStep<16>(seeds, runs);
    return hn::Or(seeds, hn::And(runs, hn::ShiftRight<32>(seeds)));
}

template <class D, class V>
V lowRun(D d, V runs) {
    return hn::AndNot(hn::Add(runs, hn::Set(d, 1)), runs);
}

template <class D, class V>
V highRun(D d, V runs) {
    auto below = hn::Not(runs);
    below = hn::Or(below, hn::ShiftRight<1>(below));
    below = hn::Or(below, hn::ShiftRight<2>(below));
    below = hn::Or(below, hn::ShiftRight<4>(below));
    below = hn::Or(below, hn::ShiftRight<8>(below));
    below = hn::Or(below, hn::ShiftRight<16>(below));
    return hn::Not(hn::Or(below, hn::ShiftRight<32>(below)));
}

/// A bit per lane of the mask, the first lane's lowest.
template <class D, class M>
Word maskBits(D d, M mask) {
    Word bits = 0;
    hn::StoreMaskBits(d, mask, reinterpret_cast<std::uint8_t*>(&bits));
    return bits;
}

/// The mask of the lanes whose bits, from bit `first` of `bits` on, are set.
template <class D>
auto maskOf(D d, Word bits, int first) {
    const Word lanes = bits >> first;
    return hn::LoadMaskBits(d, reinterpret_cast<const std::uint8_t*>(&lanes));
}

/// Whether each lane's word is all run.
template <class D, class V>
Word fullWords(D d, V runs) {
    return maskBits(d, hn::Eq(runs, hn::Set(d, BitImage::allBits)));
}
#endif

// A run that crosses from one word into the next is what would make each word wait for the one before. So each word
// is spread within itself first, and what crosses over is then taken for 64 words at once from two bits per word:
// whether the word's own spread reaches its edge, and whether the word is all run, through which it passes on. A word
// that is all run is rare in noise, and the carries take a few steps on a word of bits, whatever the row holds.
void followRuns(const Word* from, const Word* row, Word* out, int words) {
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<Word> d;
    const int step = int(Lanes(d));
    static_assert(HWY_MAX_BYTES / sizeof(Word) <= 8); // the mask bits of one vector fill at most a byte
#endif
    // Each word's bit in a word of bits per chunk of 64 words.
    const auto bitsOf = [](Word bits, int j) { return (bits >> j) & 1; };
    Word carry = 0; // into the first word of the chunk, from the one before
    for (int first = 0; first < words; first += wordBits) {
        const int count = std::min(words - first, wordBits);
        const Word *source = from + first, *runs = row + first;
        Word* spread = out + first;
        Word reachEnd = 0, full = 0; // per word of the chunk
        int j = 0;
#if HWY_TARGET != HWY_SCALAR
        for (; j + step <= count; j += step) {
            const auto middle = hn::LoadU(d, source + j);
            const auto left = hn::Or(hn::ShiftLeft<1>(middle), hn::ShiftRight<lastBit>(hn::LoadU(d, source + j - 1)));
            const auto right = hn::Or(hn::ShiftRight<1>(middle), hn::ShiftLeft<lastBit>(hn::LoadU(d, source + j + 1)));
            const auto pixels = hn::LoadU(d, runs + j);
            const auto reached = spreadRight(hn::And(hn::Or(hn::Or(left, middle), right), pixels), pixels);
            hn::StoreU(reached, d, spread + j);
            reachEnd |= maskBits(d, hn::Ne(hn::ShiftRight<lastBit>(reached), hn::Zero(d))) << j;
            full |= fullWords(d, pixels) << j;
        }
#endif
        for (; j < count; ++j) {
            const BitImage::Neighbours near(source + j);
            const Word reached = spreadRight((near.left | near.middle | near.right) & runs[j], runs[j]);
            spread[j] = reached;
            reachEnd |= (reached >> lastBit) << j;
            full |= Word{runs[j] == BitImage::allBits} << j;
        }
        // A word's first run is reached from the left where the word before reaches its end, or passes on a carry.
        const Word carried = spreadUp(reachEnd << 1 | carry, full << 1);
        carry = bitsOf(reachEnd, count - 1) | (bitsOf(full, count - 1) & bitsOf(carried, count - 1));
        j = 0;
#if HWY_TARGET != HWY_SCALAR
        for (; j + step <= count; j += step) {
            const auto pixels = hn::LoadU(d, runs + j);
            const auto into = hn::IfThenElseZero(maskOf(d, carried, j), lowRun(d, pixels));
            hn::StoreU(spreadLeft(hn::Or(hn::LoadU(d, spread + j), into), pixels), d, spread + j);
        }
#endif
        for (; j < count; ++j)
            spread[j] = spreadLeft(spread[j] | ((0 - bitsOf(carried, j)) & lowRun(runs[j])), runs[j]);
    }

    // Likewise leftwards, chunk by chunk from the end of the row: a word's last run is reached from the right where
    // the word after it reaches its start.
    carry = 0; // into the last word of the chunk, from the one after
    for (int first = (words - 1) / wordBits * wordBits; first >= 0; first -= wordBits) {
        const int count = std::min(words - first, wordBits);
        const Word* runs = row + first;
        Word* spread = out + first;
        Word reachStart = 0, full = 0;
        int j = 0;
#if HWY_TARGET != HWY_SCALAR
        for (; j + step <= count; j += step) {
            reachStart |= maskBits(d, hn::Ne(hn::And(hn::LoadU(d, spread + j), hn::Set(d, 1)), hn::Zero(d))) << j;
            full |= fullWords(d, hn::LoadU(d, runs + j)) << j;
        }
#endif
        for (; j < count; ++j) {
            reachStart |= (spread[j] & 1) << j;
            full |= Word{runs[j] == BitImage::allBits} << j;
        }
        const Word carried = spreadLeft(reachStart >> 1 | carry << (count - 1), full >> 1);
        carry = bitsOf(reachStart, 0) | (bitsOf(full, 0) & bitsOf(carried, 0));
        j = 0;
#if HWY_TARGET != HWY_SCALAR
        for (; j + step <= count; j += step) {
            const auto into = hn::IfThenElseZero(maskOf(d, carried, j), highRun(d, hn::LoadU(d, runs + j)));
            hn::StoreU(hn::Or(hn::LoadU(d, spread + j), into), d, spread + j);
        }
#endif
        for (; j < count; ++j)
            spread[j] |= (0 - bitsOf(carried, j)) & highRun(runs[j]);
    }
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(followRuns);

void FloodFront::follow(const BitImage& from, const Word* row, BitImage& to) {
    HWY_DYNAMIC_DISPATCH(followRuns)(from.row(0), row, to.row(0), from.wordsPerRow());
}

} // namespace pixkit
#endif
