#include "platform/pixkit/edges.hpp"

#include <algorithm>
#include <bit>

// Highway compiles this file once for each instruction set and picks the best at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/edges.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using Word = BitImage::Word;
constexpr int wordBits = BitImage::wordBits;

/// Four edges at a time, whether the word has them or not, so that the loop's end is mostly foreseen: those beyond
/// the word's own are written over or lie in the slack. The top bit keeps the compiler from a branch for the edges
/// that the word lacks; it changes none of those it has.
inline int* fewEdges(Word changes, int first, int* edge) {
    constexpr Word topBit = Word{1} << (wordBits - 1);
    int* out = edge;
    edge += std::popcount(changes);
    do {
#pragma GCC unroll 4
        for (int unrolled = 0; unrolled < 4; ++unrolled) {
            out[unrolled] = first + std::countr_zero(changes | topBit);
            changes &= changes - 1;
        }
        out += 4;
    } while (out < edge);
    return edge;
}

int* writeEdges(const Word* row, int words, int* edges) {
    int* edge = edges;
#if HWY_TARGET != HWY_SCALAR
    // A word with many edges, as thin noise gives, packs the columns of its changes a vector at a time. Below that,
    // where noise leaves a few runs beside a flood, the scalar steps are faster, and their number less often
    // mispredicted.
    constexpr int fewChanges = 12;
    const hn::ScalableTag<int32_t> columns;
    const hn::RebindToUnsigned<decltype(columns)> lanes;
    constexpr int most = HWY_MAX_BYTES / sizeof(int32_t);
    static_assert(most <= edgeSlack && most <= 32);
    const int step = int(Lanes(columns));
    const auto offsets = hn::Iota(columns, 0);
    const auto laneBits = hn::Shl(hn::Set(lanes, 1), hn::BitCast(lanes, offsets));
    const Word inStep = step == 32 ? ~std::uint32_t{0} : (Word{1} << step) - 1;
    const hn::ScalableTag<Word> rowWords;
    const int perVector = int(Lanes(rowWords));
    static_assert(HWY_MAX_BYTES / sizeof(Word) <= 8); // the mask bits of one vector fill at most a byte
#endif
    // Only the words in which some pixel differs from its left neighbour hold edges: a row with a few small defects
    // has few, and so has one of a large region or of runs that a flood leaves. They are found 64 words at a time,
    // without a branch per word, which such rows would make unpredictable.
    for (int first = 0; first < words; first += wordBits) {
        const int count = std::min(words - first, wordBits);
        const Word* const chunk = row + first;
        const Word carry = first > 0 ? chunk[-1] >> (wordBits - 1) : 0;
        Word visit = Word{(chunk[0] ^ (chunk[0] << 1 | carry)) != 0};
        int j = 1;
#if HWY_TARGET != HWY_SCALAR
        for (; j + perVector <= count; j += perVector) { // each word's left neighbour read with it
            const auto pixels = hn::LoadU(rowWords, chunk + j);
            const auto left = hn::ShiftRight<wordBits - 1>(hn::LoadU(rowWords, chunk + j - 1));
            const auto changed = hn::Ne(hn::Xor(pixels, hn::Or(hn::ShiftLeft<1>(pixels), left)), hn::Zero(rowWords));
            Word bits = 0;
            hn::StoreMaskBits(rowWords, changed, reinterpret_cast<std::uint8_t*>(&bits));
            visit |= bits << j;
        }
#endif
        for (; j < count; ++j)
            visit |= Word{(chunk[j] ^ (chunk[j] << 1 | chunk[j - 1] >> (wordBits - 1))) != 0} << j;
        for (; visit != 0; visit &= visit - 1) {
            const int i = first + std::countr_zero(visit);
            const Word carry = i > 0 ? row[i - 1] >> (wordBits - 1) : 0;
            Word changes = row[i] ^ (row[i] << 1 | carry);
#if HWY_TARGET != HWY_SCALAR
            if (std::popcount(changes) > fewChanges) {
                for (int bit = 0; bit < wordBits; bit += step, changes >>= step) {
                    const auto chunk = std::uint32_t(changes & inStep);
                    const auto taken = hn::TestBit(hn::Set(lanes, chunk), laneBits);
                    const auto at = hn::Add(offsets, hn::Set(columns, i * wordBits + bit));
                    hn::StoreU(hn::Compress(at, hn::RebindMask(columns, taken)), columns, edge);
                    edge += std::popcount(chunk);
                }
                continue;
            }
#endif
            edge = fewEdges(changes, i * wordBits, edge);
        }
    }
    if (words > 0 && row[words - 1] >> (wordBits - 1) != 0)
        *edge++ = words * wordBits;
    return edge;
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(writeEdges);

int* writeEdges(const BitImage::Word* row, int words, int* edges) {
    return HWY_DYNAMIC_DISPATCH(writeEdges)(row, words, edges);
}

} // namespace pixkit
#endif
