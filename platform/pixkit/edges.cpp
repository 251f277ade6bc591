// Highway compiles this file once for each instruction set and picks the best at run time; also for the newer AVX-512
// machines, whose vector bit count the counts of runs before the labelling take.
// The wish must come before the first header that reaches Highway, or those targets are silently left out.
#define HWY_WANT_AVX3_DL

#include "platform/pixkit/edges.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <type_traits>
#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/edges.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using Word = BitImage::Word;
constexpr int wordBits = BitImage::wordBits;

#if HWY_TARGET == HWY_AVX2
/// For each mask of eight lanes, the indices of its lanes that are set and then of those that are not, four bits each.
constexpr std::array<std::uint32_t, 256> packedLanes = [] {
    std::array<std::uint32_t, 256> table{};
    for (unsigned mask = 0; mask < table.size(); ++mask) {
        int slot = 0;
        for (const unsigned wanted : {1u, 0u})
            for (unsigned lane = 0; lane < 8; ++lane)
                if ((mask >> lane & 1) == wanted)
                    table[mask] |= lane << 4 * slot++;
    }
    return table;
}();

/// `hn::Compress` of eight 32-bit lanes. Highway keeps its own table of this in a local array, which GCC copies to
/// the stack at every call: a kilobyte, most of the time that thin noise took to find edges.
template <class V, class M>
V compress(V v, M mask) {
    const hn::DFromV<V> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    std::uint8_t bits = 0;
    hn::StoreMaskBits(d, mask, &bits);
    const auto shifts = hn::ShiftLeft<2>(hn::Iota(du, 0));
    const auto indices = hn::And(hn::Shr(hn::Set(du, packedLanes[bits]), shifts), hn::Set(du, 7));
    return hn::TableLookupLanes(v, hn::IndicesFromVec(d, indices));
}

/// `hn::CompressStore`, which here stores the whole vector too.
template <class V, class M, class T>
int compressStore(V v, M mask, T* out) {
    hn::StoreU(compress(v, mask), hn::DFromV<V>(), out);
    return int(hn::CountTrue(hn::DFromV<V>(), mask));
}
#else
template <class V, class M>
V compress(V v, M mask) {
    return hn::Compress(v, mask);
}

template <class V, class M, class T>
int compressStore(V v, M mask, T* out) {
    return int(hn::CompressStore(v, mask, hn::DFromV<V>(), out));
}
#endif

#if HWY_TARGET != HWY_SCALAR && HWY_MAX_BYTES <= 32
/// For each byte, the positions of its set bits, lowest first.
constexpr std::array<std::array<std::uint8_t, 8>, 256> setBits = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (unsigned byte = 0; byte < table.size(); ++byte) {
        int slot = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (byte >> bit & 1)
                table[byte][slot++] = std::uint8_t(bit);
    }
    return table;
}();

/// The columns of a word with many changes, a vector at a time: each byte, or half byte where a vector holds four
/// columns, looks up the positions of its changes. All lanes are written; those beyond the changes are written over or
/// lie in the slack. Without the masks that a compress takes, this takes half the steps.
inline int* manyEdges(Word changes, int first, int* edge) {
    const hn::ScalableTag<int32_t> columns;
    const hn::Rebind<std::uint8_t, decltype(columns)> positions;
    constexpr int step = HWY_MAX_BYTES / sizeof(int32_t);
    static_assert(step <= edgeSlack && step <= 8);
    const auto stepped = hn::Set(columns, step);
    auto at = hn::Set(columns, first);
#pragma GCC unroll 16
    for (int bit = 0; bit < wordBits; bit += step, changes >>= step) {
        const auto chunk = unsigned(changes) & ((1u << step) - 1);
        hn::StoreU(hn::Add(hn::PromoteTo(columns, hn::LoadU(positions, setBits[chunk].data())), at), columns, edge);
        edge += std::popcount(chunk);
        at = hn::Add(at, stepped);
    }
    return edge;
}
#elif HWY_TARGET != HWY_SCALAR
/// The columns of a word with many changes, a vector at a time, packed by the compress that these vectors have.
inline int* manyEdges(Word changes, int first, int* edge) {
    const hn::ScalableTag<int32_t> columns;
    const hn::RebindToUnsigned<decltype(columns)> lanes;
    constexpr int most = HWY_MAX_BYTES / sizeof(int32_t);
    static_assert(most <= edgeSlack && most <= 32);
    const int step = int(Lanes(columns));
    const auto offsets = hn::Iota(columns, 0);
    const auto laneBits = hn::Shl(hn::Set(lanes, 1), hn::BitCast(lanes, offsets));
    const Word inStep = step == 32 ? ~std::uint32_t{0} : (Word{1} << step) - 1;
    for (int bit = 0; bit < wordBits; bit += step, changes >>= step) {
        const auto chunk = std::uint32_t(changes & inStep);
        const auto taken = hn::TestBit(hn::Set(lanes, chunk), laneBits);
        const auto at = hn::Add(offsets, hn::Set(columns, first + bit));
        hn::StoreU(compress(at, hn::RebindMask(columns, taken)), columns, edge);
        edge += std::popcount(chunk);
    }
    return edge;
}
#endif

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
                edge = manyEdges(changes, i * wordBits, edge);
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

// A run's counts are looked up without a branch, whose outcome noise would make unpredictable; a vector of runs at a
// time on AVX-512, since the labelling that uses them is bound by the number of its steps. AVX2 and the SSE sets count
// a 64-bit lane's bits in several steps and gather slowly: there the plain loop took a quarter less of thin noise's
// labelling.
#if HWY_TARGET != HWY_SCALAR && !(HWY_ARCH_X86 && HWY_TARGET > HWY_AVX3)
#define PIXKIT_COUNT_BEFORE_VECTORS 1
#endif
void countBefore(const int* edges, int runs, const std::array<CountedWord, 2>* startRow,
                 const std::array<CountedWord, 2>* endRow, std::uint32_t* start, std::uint32_t* end0,
                 std::uint32_t* end1) {
    const auto bitsBefore = [](const CountedWord& word, unsigned x) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
        const Word below = _bzhi_u64(word.bits, x % wordBits); // one step where the mask takes two or three
#else
        const Word below = word.bits & ((Word{1} << x % wordBits) - 1);
#endif
        return std::uint32_t(word.before + std::popcount(below));
    };
    int i = 0;
#ifdef PIXKIT_COUNT_BEFORE_VECTORS
    const hn::ScalableTag<std::uint64_t> words;
    const hn::RebindToSigned<decltype(words)> indices;
    const hn::Rebind<std::uint32_t, decltype(words)> counts;
    const int step = int(Lanes(words));
    const auto low = hn::Set(words, 0xFFFFFFFF), one = hn::Set(words, 1), inWord = hn::Set(words, wordBits - 1);
    // Four 64-bit values to an entry of a row: its two words, each followed by its count.
    const auto* const starts = reinterpret_cast<const std::uint64_t*>(startRow);
    const auto* const ends = reinterpret_cast<const std::uint64_t*>(endRow);
    const auto before = [&](const std::uint64_t* row, auto entry, int value, auto columns) {
        const auto at = hn::Add(entry, hn::Set(indices, 2 * value));
        const auto bits = hn::And(hn::GatherIndex(words, row, at), columns);
        return hn::Add(hn::GatherIndex(words, row, hn::Add(at, hn::Set(indices, 1))), hn::PopulationCount(bits));
    };
    for (; i + step <= runs; i += step) {
        // A run's start and end lie side by side: one 64-bit lane, the start in its low half.
        const auto run = hn::LoadU(words, reinterpret_cast<const std::uint64_t*>(edges + 2 * i));
        const auto left = hn::And(run, low), right = hn::ShiftRight<32>(run);
        const auto leftEntry = hn::BitCast(indices, hn::ShiftLeft<2>(hn::ShiftRight<6>(left)));
        const auto rightEntry = hn::BitCast(indices, hn::ShiftLeft<2>(hn::ShiftRight<6>(right)));
        const auto leftColumns = hn::Sub(hn::Shl(one, hn::And(left, inWord)), one);
        const auto rightColumns = hn::Sub(hn::Shl(one, hn::And(right, inWord)), one);
        hn::StoreU(hn::TruncateTo(counts, before(starts, leftEntry, 0, leftColumns)), counts, start + i);
        hn::StoreU(hn::TruncateTo(counts, before(ends, rightEntry, 0, rightColumns)), counts, end0 + i);
        hn::StoreU(hn::TruncateTo(counts, before(ends, rightEntry, 1, rightColumns)), counts, end1 + i);
    }
#endif
    for (; i < runs; ++i) {
        const unsigned left = edges[2 * i], right = edges[2 * i + 1];
        start[i] = bitsBefore(startRow[left / wordBits][0], left);
        end0[i] = bitsBefore(endRow[right / wordBits][0], right);
        end1[i] = bitsBefore(endRow[right / wordBits][1], right);
    }
}
#undef PIXKIT_COUNT_BEFORE_VECTORS

// A region's area, left and right in one vector of four lanes: the area is added, the left taken at least and the
// right at most, which takes a run's region five steps where the plain loop takes a dozen. The top lies between them
// and stays, as the least of it and the largest column. Four runs' vectors are made together.
void growRegions(const int* edges, const std::uint32_t* pixelsToEnd, const std::uint32_t* labels, int runs, int rows,
                 int bottom, std::int32_t* regions) {
    constexpr int words = 5; // per region
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::Full128<std::int32_t> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    const auto lane = hn::Iota(d, 0);
    const auto isArea = hn::Eq(lane, hn::Zero(d)), isRight = hn::Eq(lane, hn::Set(d, 3));
    const auto keepsTop = hn::Set(d, std::numeric_limits<std::int32_t>::max());
    const auto height = hn::Set(du, std::uint32_t(rows));
    const auto grow = [&](std::uint32_t label, auto by) {
        std::int32_t* const region = regions + std::size_t(label) * words;
        const auto was = hn::LoadU(d, region);
        const auto extent = hn::IfThenElse(isRight, hn::Max(was, by), hn::Min(was, by));
        hn::StoreU(hn::IfThenElse(isArea, hn::Add(was, by), extent), d, region);
        region[4] = bottom;
    };
    for (; i + 4 <= runs; i += 4) {
        const auto pixels = hn::Sub(hn::LoadU(du, pixelsToEnd + i + 1), hn::LoadU(du, pixelsToEnd + i));
        const auto areas = hn::BitCast(d, hn::Mul(pixels, height));
        const auto low = hn::InterleaveLower(areas, keepsTop), high = hn::InterleaveUpper(d, areas, keepsTop);
        const auto first = hn::LoadU(d, edges + 2 * i), second = hn::LoadU(d, edges + 2 * i + 4);
        grow(labels[i], hn::InterleaveLower(low, first));
        grow(labels[i + 1], hn::InterleaveUpper(d, low, first));
        grow(labels[i + 2], hn::InterleaveLower(high, second));
        grow(labels[i + 3], hn::InterleaveUpper(d, high, second));
    }
#endif
    for (; i < runs; ++i) {
        std::int32_t* const region = regions + std::size_t(labels[i]) * words;
        region[0] =
            std::int32_t(std::uint32_t(region[0]) + (pixelsToEnd[i + 1] - pixelsToEnd[i]) * std::uint32_t(rows));
        region[1] = std::min(region[1], edges[2 * i]);
        region[3] = std::max(region[3], edges[2 * i + 1]);
        region[4] = bottom;
    }
}

/// The gaps of `row` that close at word `i`: those of two pixels whose first pixel lies there.
template <class Load>
inline Word wideGaps(const Load& load, const Word* above, const Word* row, const Word* below, int i) {
    const auto nextOf = [&](const Word* pixels, int step) {
        return load(pixels, i) >> step | load(pixels, i + 1) << (wordBits - step);
    };
    const Word middle = load(row, i), left = middle << 1 | load(row, i - 1) >> (wordBits - 1),
               right = middle >> 1 | load(row, i + 1) << (wordBits - 1);
    const Word pairs = (load(above, i) & nextOf(above, 1)) | (load(below, i) & nextOf(below, 1));
    return left & ~middle & ~right & nextOf(row, 2) & pairs;
}

void closeGaps(const Word* above, const Word* row, const Word* below, Word* closed, int words) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    // A vector of words at a time, each with the gaps that the word before it begins, found again from its words.
    const hn::ScalableTag<Word> d;
    const int step = int(Lanes(d));
    const auto load = [&](const Word* pixels, int at) { return hn::LoadU(d, pixels + at); };
    const auto vectorGaps = [&](int at) {
        const auto nextOf = [&](const Word* pixels, auto shift) {
            constexpr int bits = decltype(shift)::value;
            return hn::Or(hn::ShiftRight<bits>(load(pixels, at)), hn::ShiftLeft<wordBits - bits>(load(pixels, at + 1)));
        };
        const auto middle = load(row, at);
        const auto left = hn::Or(hn::ShiftLeft<1>(middle), hn::ShiftRight<wordBits - 1>(load(row, at - 1)));
        const auto right = hn::Or(hn::ShiftRight<1>(middle), hn::ShiftLeft<wordBits - 1>(load(row, at + 1)));
        const std::integral_constant<int, 1> one;
        const std::integral_constant<int, 2> two;
        const auto pairs =
            hn::Or(hn::And(load(above, at), nextOf(above, one)), hn::And(load(below, at), nextOf(below, one)));
        const auto wide = hn::AndNot(hn::Or(middle, right), hn::And(hn::And(left, nextOf(row, two)), pairs));
        const auto joined = hn::And(hn::And(left, right), hn::Or(load(above, at), load(below, at)));
        return std::pair{wide, hn::Or(middle, joined)};
    };
    for (; i + step <= words; i += step) {
        const auto [wide, kept] = vectorGaps(i);
        const auto carried = hn::ShiftRight<wordBits - 1>(vectorGaps(i - 1).first);
        hn::StoreU(hn::Or(hn::Or(kept, wide), hn::Or(hn::ShiftLeft<1>(wide), carried)), d, closed + i);
    }
#endif
    const auto word = [](const Word* pixels, int at) { return pixels[at]; };
    Word carry = i > 0 ? wideGaps(word, above, row, below, i - 1) >> (wordBits - 1) : 0;
    for (; i < words; ++i) {
        const Word middle = row[i], left = middle << 1 | row[i - 1] >> (wordBits - 1),
                   right = middle >> 1 | row[i + 1] << (wordBits - 1);
        const Word wide = wideGaps(word, above, row, below, i);
        closed[i] = middle | (left & right & (above[i] | below[i])) | wide | wide << 1 | carry;
        carry = wide >> (wordBits - 1);
    }
}

// A vector of runs at a time: their labels above are independent of each other, and the labelling, which must take
// one run after the other, is left only with the steps that change regions.
RunsAbove findLabelsAbove(const std::uint32_t* first, const std::uint32_t* end, int runs,
                          const std::uint32_t* labelAbove, const std::uint32_t* parents, std::uint32_t* labels,
                          int* opening, int* deeper, int* joining) {
    RunsAbove lists{0, 0, 0};
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<std::uint32_t> d;
    const hn::RebindToSigned<decltype(d)> di;
    const int step = int(Lanes(d));
    static_assert(HWY_MAX_BYTES / sizeof(std::uint32_t) <= edgeSlack);
    for (; i + step <= runs; i += step) {
        const auto from = hn::BitCast(di, hn::LoadU(d, first + i)), to = hn::BitCast(di, hn::LoadU(d, end + i));
        const auto opens = hn::Eq(from, to);
        // A run that touches nothing above reads the first label above, which is one.
        const auto touched = hn::GatherIndex(d, labelAbove, hn::IfThenZeroElse(opens, from));
        hn::StoreU(touched, d, labels + i);
        const auto root = hn::RebindMask(di, hn::Eq(hn::GatherIndex(d, parents, hn::BitCast(di, touched)), touched));
        const auto runIndices = hn::Iota(di, i);
        lists.opening += compressStore(runIndices, opens, opening + lists.opening);
        lists.deeper += compressStore(runIndices, hn::Not(hn::Or(opens, root)), deeper + lists.deeper);
        const auto joins = hn::Gt(hn::Sub(to, from), hn::Set(di, 1));
        lists.joining += compressStore(runIndices, joins, joining + lists.joining);
    }
#endif
    for (; i < runs; ++i) {
        const bool opens = first[i] == end[i];
        const std::uint32_t touched = labelAbove[opens ? 0 : first[i]];
        labels[i] = touched;
        opening[lists.opening] = deeper[lists.deeper] = joining[lists.joining] = i;
        lists.opening += opens;
        lists.deeper += !opens && parents[touched] != touched;
        lists.joining += end[i] - first[i] > 1;
    }
    return lists;
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(writeEdges);
HWY_EXPORT(countBefore);
HWY_EXPORT(findLabelsAbove);
HWY_EXPORT(closeGaps);
HWY_EXPORT(growRegions);

int* writeEdges(const BitImage::Word* row, int words, int* edges) {
    return HWY_DYNAMIC_DISPATCH(writeEdges)(row, words, edges);
}

void countBefore(const int* edges, int runs, const std::array<CountedWord, 2>* startRow,
                 const std::array<CountedWord, 2>* endRow, std::uint32_t* start, std::uint32_t* end0,
                 std::uint32_t* end1) {
    HWY_DYNAMIC_DISPATCH(countBefore)(edges, runs, startRow, endRow, start, end0, end1);
}

RunsAbove findLabelsAbove(const std::uint32_t* first, const std::uint32_t* end, int runs,
                          const std::uint32_t* labelAbove, const std::uint32_t* parents, std::uint32_t* labels,
                          int* opening, int* deeper, int* joining) {
    return HWY_DYNAMIC_DISPATCH(findLabelsAbove)(first, end, runs, labelAbove, parents, labels, opening, deeper,
                                                 joining);
}

void closeGaps(const BitImage::Word* above, const BitImage::Word* row, const BitImage::Word* below,
               BitImage::Word* closed, int words) {
    HWY_DYNAMIC_DISPATCH(closeGaps)(above, row, below, closed, words);
}

void growRegions(const int* edges, const std::uint32_t* pixelsToEnd, const std::uint32_t* labels, int runs, int rows,
                 int bottom, std::int32_t* regions) {
    HWY_DYNAMIC_DISPATCH(growRegions)(edges, pixelsToEnd, labels, runs, rows, bottom, regions);
}

} // namespace pixkit
#endif
