#include "platform/pixkit/band_check.hpp"
#include "platform/simd/instruction_sets.hpp" // so that VORN_SIMD caps every kernel of this library

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Highway compiles this file once for each instruction set and picks the best at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/band_check.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#ifndef PIXKIT_BAND_CHECK_SCALAR
#define PIXKIT_BAND_CHECK_SCALAR
namespace pixkit {
namespace {

using Bytes = const std::uint8_t*;

constexpr int blockPixels = BitImage::wordBits;
constexpr int blockBytes = 3 * blockPixels;

inline int difference(Bytes source, Gain gain, Bytes min, Bytes max, int i) {
    const int value = gain(source[i]);
    return std::max({min[i] - value, value - max[i], 0});
}

/// The sums of blue, green and red over the `pixels` of the block that starts at column `x`.
inline std::array<std::uint64_t, 3> pixelSums(Bytes source, Gain gain, Bytes min, Bytes max, int x,
                                              BitImage::Word pixels) {
    std::array<std::uint64_t, 3> total{};
    for (; pixels != 0; pixels &= pixels - 1) {
        const int first = 3 * (x + std::countr_zero(pixels));
        total[0] += difference(source, gain, min, max, first);
        total[1] += difference(source, gain, min, max, first + 1);
        total[2] += difference(source, gain, min, max, first + 2);
    }
    return total;
}

} // namespace
} // namespace pixkit
#endif

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
constexpr hn::CappedTag<std::uint8_t, blockPixels> bytes;
constexpr hn::Repartition<std::uint16_t, decltype(bytes)> pairs;
constexpr hn::Repartition<std::uint64_t, decltype(bytes)> totals;

/// Gain's product for lanes that hold 0 to 255.
HWY_INLINE auto amplify(hn::Vec<decltype(pairs)> values, Gain gain) {
    const auto halves = hn::MulHigh(hn::Add(values, values), hn::Set(pairs, gain.fraction()));
    const auto rounded = hn::AverageRound(halves, hn::Zero(pairs));
    return hn::Min(hn::Add(hn::Mul(values, hn::Set(pairs, gain.whole())), rounded), hn::Set(pairs, 255));
}

/// The totals of blue, green and red over the lanes, where each of them is below 2^16, as those of one block are:
/// packed into one vector, they take one sum over the lanes in place of three.
HWY_INLINE std::array<std::uint64_t, 3> blockTotals(hn::Vec<decltype(totals)> blues, hn::Vec<decltype(totals)> greens,
                                                    hn::Vec<decltype(totals)> reds) {
    constexpr std::uint64_t field = 0xFFFF;
    const auto packed = hn::Add(blues, hn::Add(hn::ShiftLeft<16>(greens), hn::ShiftLeft<32>(reds)));
    const std::uint64_t total = hn::GetLane(hn::SumOfLanes(totals, packed));
    return {total & field, total >> 16 & field, total >> 32 & field};
}

/// Asks early for a later block, since the processor's own prefetching stops at every page, and, where `pageAhead`,
/// for a page two pages ahead. The address may lie beyond the image, which is harmless.
HWY_INLINE void prefetchBlock(Bytes current, bool pageAhead) {
    constexpr std::uintptr_t lead = 2048, cacheLine = 64;
    const auto address = reinterpret_cast<std::uintptr_t>(current);
    for (std::uintptr_t offset = lead; offset < lead + blockBytes; offset += cacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(address + offset));
    // Two pages ahead, the first lines of a page into the second-level cache, once: the processor's prefetching
    // starts on that page early, and brings the rest before the blocks ask for it.
    constexpr std::uintptr_t pageLead = 8192, page = 4096, pageLines = 4, secondLevel = 2;
    const std::uintptr_t ahead = address + pageLead, next = (ahead + blockBytes) & ~(page - 1);
    if (pageAhead && next > ahead) {
        for (std::uintptr_t line = 0; line < pageLines; ++line)
            __builtin_prefetch(reinterpret_cast<const void*>(next + line * cacheLine), 0, secondLevel);
    }
}

/// Writes the differences of one block to `out`; false when all are 0.
HWY_INLINE bool blockDifferences(Bytes source, Gain gain, Bytes min, Bytes max, std::uint8_t* out) {
    auto any = hn::Zero(bytes);
    for (std::size_t i = 0; i < blockBytes; i += hn::Lanes(bytes)) {
        const auto raw = hn::BitCast(pairs, hn::LoadU(bytes, source + i));
        const auto even = amplify(hn::And(raw, hn::Set(pairs, 0xFF)), gain);
        const auto odd = amplify(hn::ShiftRight<8>(raw), gain);
        const auto values = hn::BitCast(bytes, hn::Or(even, hn::ShiftLeft<8>(odd)));
        const auto distance = hn::Max(hn::SaturatedSub(hn::LoadU(bytes, min + i), values),
                                      hn::SaturatedSub(values, hn::LoadU(bytes, max + i)));
        hn::Store(distance, bytes, out + i);
        any = hn::Or(any, distance);
    }
    return !hn::AllTrue(bytes, hn::Eq(any, hn::Zero(bytes)));
}
#endif

/// `sums`, if not null, are those of the row's blocks. The marks are left as they are where they are `clear`, so that
/// a clear row stays untouched, in memory too. True when the row has a deviating pixel.
bool markRow(Bytes source, Gain gain, Bytes min, Bytes max, int width, bool clear, BitImage::Word* marks,
             BlockSums::Sums* sums, [[maybe_unused]] bool pageAhead) {
    if (!clear)
        std::fill_n(marks, (width + blockPixels - 1) / blockPixels, 0);
    bool marked = false;
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    HWY_ALIGN std::uint8_t block[blockBytes];
    for (; x + blockPixels <= width; x += blockPixels) {
        for (Bytes row : {source, min, max})
            prefetchBlock(row + 3 * x, pageAhead);
        if (!blockDifferences(source + 3 * x, gain, min + 3 * x, max + 3 * x, block))
            continue;
        marked = true;
        auto blues = hn::Zero(totals), greens = blues, reds = blues;
        for (std::size_t i = 0; i < blockPixels; i += hn::Lanes(bytes)) {
            hn::Vec<decltype(bytes)> blue, green, red;
            hn::LoadInterleaved3(bytes, block + 3 * i, blue, green, red);
            BitImage::Word bits = 0;
            hn::StoreMaskBits(bytes, hn::Ne(hn::Or(hn::Or(blue, green), red), hn::Zero(bytes)),
                              reinterpret_cast<std::uint8_t*>(&bits));
            marks[x / blockPixels] |= bits << i;
            if (sums) {
                blues = hn::Add(blues, hn::SumsOf8(blue));
                greens = hn::Add(greens, hn::SumsOf8(green));
                reds = hn::Add(reds, hn::SumsOf8(red));
            }
        }
        if (sums) {
            const auto [blue, green, red] = blockTotals(blues, greens, reds);
            sums[x / blockPixels] = {std::uint16_t(blue), std::uint16_t(green), std::uint16_t(red)};
        }
    }
#endif
    if (sums) // the blocks that the plain loop below sums
        std::fill(sums + x / blockPixels, sums + width / blockPixels, BlockSums::Sums{});
    for (int i = 3 * x; i < 3 * width; ++i) {
        if (const int distance = difference(source, gain, min, max, i); distance != 0) {
            marked = true;
            marks[i / blockBytes] |= BitImage::Word{1} << (i / 3 % blockPixels);
            if (sums && i / blockBytes < width / blockPixels)
                sums[i / blockBytes][i % 3] += distance;
        }
    }
    return marked;
}

/// Sums `width` pixels, but may read as many as `readable`.
std::array<std::uint64_t, 3> sumRow(Bytes source, Gain gain, Bytes min, Bytes max, int width,
                                    [[maybe_unused]] int readable, [[maybe_unused]] bool pageAhead) {
    std::array<std::uint64_t, 3> sums{};
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    constexpr int shortRow = 8; // pixels, which the plain loop sums sooner
    if (width > shortRow) {
        HWY_ALIGN std::uint8_t block[blockBytes];
        auto blues = hn::Zero(totals), greens = blues, reds = blues;
        for (; x < width && x + blockPixels <= readable; x += blockPixels) {
            for (Bytes row : {source, min, max})
                prefetchBlock(row + 3 * x, pageAhead);
            blockDifferences(source + 3 * x, gain, min + 3 * x, max + 3 * x, block);
            for (int i = 0; i < std::min(width - x, blockPixels); i += hn::Lanes(bytes)) {
                hn::Vec<decltype(bytes)> blue, green, red;
                hn::LoadInterleaved3(bytes, block + 3 * i, blue, green, red);
                const auto wanted = hn::FirstN(bytes, std::min<std::size_t>(width - x - i, hn::Lanes(bytes)));
                blues = hn::Add(blues, hn::SumsOf8(hn::IfThenElseZero(wanted, blue)));
                greens = hn::Add(greens, hn::SumsOf8(hn::IfThenElseZero(wanted, green)));
                reds = hn::Add(reds, hn::SumsOf8(hn::IfThenElseZero(wanted, red)));
            }
        }
        sums = {hn::GetLane(hn::SumOfLanes(totals, blues)), hn::GetLane(hn::SumOfLanes(totals, greens)),
                hn::GetLane(hn::SumOfLanes(totals, reds))};
    }
#endif
    for (; x < width; ++x) {
        for (int channel = 0; channel < 3; ++channel)
            sums[channel] += difference(source, gain, min, max, 3 * x + channel);
    }
    return sums;
}

/// The sums over the `columns` of the whole block `index` of the row, from its differences computed again, or kept
/// from the sum before.
std::array<std::uint64_t, 3> sumBlock(Bytes source, Gain gain, Bytes min, Bytes max, int y, int index,
                                      BitImage::Word columns, BandCheck::LastBlock* last) {
    const int x = index * blockPixels;
#if HWY_TARGET != HWY_SCALAR
    std::uint8_t* block = last->differences.data();
    if (last->y != y || last->index != index) {
        blockDifferences(source + 3 * x, gain, min + 3 * x, max + 3 * x, block);
        last->y = y;
        last->index = index;
    }
    auto blues = hn::Zero(totals), greens = blues, reds = blues;
    for (std::size_t i = 0; i < blockPixels; i += hn::Lanes(bytes)) {
        hn::Vec<decltype(bytes)> blue, green, red;
        hn::LoadInterleaved3(bytes, block + 3 * i, blue, green, red);
        const BitImage::Word lanes = columns >> i;
        const auto inColumns = hn::LoadMaskBits(bytes, reinterpret_cast<const std::uint8_t*>(&lanes));
        blues = hn::Add(blues, hn::SumsOf8(hn::IfThenElseZero(inColumns, blue)));
        greens = hn::Add(greens, hn::SumsOf8(hn::IfThenElseZero(inColumns, green)));
        reds = hn::Add(reds, hn::SumsOf8(hn::IfThenElseZero(inColumns, red)));
    }
    return blockTotals(blues, greens, reds);
#else
    (void)y, (void)last;
    return pixelSums(source, gain, min, max, x, columns);
#endif
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(markRow);
HWY_EXPORT(sumRow);
HWY_EXPORT(sumBlock);

namespace {

/// Whether the compare asks for the first lines of the page two pages ahead. That start paid on Intel's cores; on
/// AMD's (an EPYC, AVX2 and SSE4 alike) it made the compare of a clean format take a third longer, and their own
/// prefetching crosses the pages without it.
bool pageAheadPays() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int highest = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &highest, &ebx, &ecx, &edx) == 0)
        return true;
    char vendor[12];
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    return std::string_view(vendor, sizeof vendor) != "AuthenticAMD";
#else
    return true;
#endif
}

const bool pageAhead = pageAheadPays(); // asked once: the question exits to the hypervisor on a virtual machine

} // namespace

BandCheck::BandCheck(const bgr8c_view_t& source, double factor, const bgr8c_view_t& min, const bgr8c_view_t& max)
    : mSource(source), mGain(factor), mMin(min), mMax(max) {
    if (min.dimensions() != source.dimensions() || max.dimensions() != source.dimensions())
        throw std::invalid_argument("BandCheck: the band and the image differ in size");
}

void BandCheck::mark(BitImage& deviating, RowPool* pool, BlockSums* sums, std::span<std::uint8_t> markedRows) const {
    if (deviating.width() != mSource.width() || deviating.height() != mSource.height())
        throw std::invalid_argument("BandCheck: the marks and the image differ in size");
    if (sums && !sums->fits(mSource.width(), mSource.height()))
        throw std::invalid_argument("BandCheck: the block sums and the image differ in size");
    if (!markedRows.empty() && markedRows.size() != std::size_t(mSource.height()))
        throw std::invalid_argument("BandCheck: the marked rows and the image differ in height");
    if (is_empty(mSource)) {
        std::ranges::fill(markedRows, 0); // a row without columns is clear
        return;
    }
    const auto markRows = [&](int top, int bottom, int) {
        for (int y = top; y < bottom; ++y) {
            const bool clear = !markedRows.empty() && markedRows[y] == 0;
            // Dispatched for each row: until the first call has chosen the target, the table leads to the choice.
            const bool marked = HWY_DYNAMIC_DISPATCH(markRow)(
                row_data(mSource, y), mGain, row_data(mMin, y), row_data(mMax, y), mSource.width(), clear,
                deviating.row(y), sums ? sums->row(y) : nullptr, pageAhead);
            if (!markedRows.empty())
                markedRows[y] = marked;
        }
    };
    constexpr int bandRows = 16; // few cache lines at a band's edges are written by two workers
    if (pool)
        pool->run(mSource.height(), bandRows, markRows);
    else
        markRows(0, mSource.height(), 0);
}

std::array<std::uint64_t, 3> BandCheck::sum(int y, int left, int right) const {
    const auto start = [&](const bgr8c_view_t& view) { return row_data(view, y) + 3 * left; };
    return HWY_DYNAMIC_DISPATCH(sumRow)(start(mSource), mGain, start(mMin), start(mMax), right - left,
                                        mSource.width() - left, pageAhead);
}

std::array<std::uint64_t, 3> BandCheck::sum(int y, int left, int right, const BitImage& deviating,
                                            const BlockSums& sums, LastBlock& last) const {
    std::array<std::uint64_t, 3> total{};
    const auto add = [&](const std::array<std::uint64_t, 3>& part) {
        std::ranges::transform(total, part, total.begin(), std::plus());
    };
    splitIntoBlocks(
        left, right, [&](int first, int end) { add(sums.total(y, first, end, deviating)); },
        [&](int index, BitImage::Word columns) { add(sum(y, index, columns, deviating, sums, last)); });
    return total;
}

std::array<std::uint64_t, 3> BandCheck::sum(int y, int index, BitImage::Word columns, const BitImage& deviating,
                                            const BlockSums& sums, LastBlock& last) const {
    const BitImage::Word marks = deviating.row(y)[index], wanted = marks & columns, outside = marks & ~columns;
    if (wanted == 0)
        return {};
    const auto start = [&](const bgr8c_view_t& view) { return row_data(view, y); };
    const BitImage::Word read = pixelsRead(marks, columns, index < sums.blocksPerRow());
    if (read == outside) {
        const auto others = pixelSums(start(mSource), mGain, start(mMin), start(mMax), index * blockPixels, outside);
        const BlockSums::Sums& block = sums.row(y)[index];
        return {block[0] - others[0], block[1] - others[1], block[2] - others[2]};
    }
    if (read == BitImage::allBits)
        return HWY_DYNAMIC_DISPATCH(sumBlock)(start(mSource), mGain, start(mMin), start(mMax), y, index, wanted, &last);
    return pixelSums(start(mSource), mGain, start(mMin), start(mMax), index * blockPixels, wanted);
}

void BandCheck::addSums(std::span<const BlockPixels> blocks, std::span<std::array<std::uint64_t, 3>> sums) const {
    // A shared block's few pixels mostly lie in one cache line of each image, and the entries are many: those a fixed
    // number ahead are asked for, which keeps reads in flight all the time.
    constexpr std::size_t ahead = 12;
    const auto fetch = [&](const BlockPixels& block) {
        if (block.pixels == 0)
            return;
        const int x = block.index * blockPixels;
        prefetchPixels(block.y, x + std::countr_zero(block.pixels), x + std::bit_width(block.pixels));
    };
    for (std::size_t i = 0; i < std::min(ahead, blocks.size()); ++i)
        fetch(blocks[i]);
    // The sums of one owner are kept here while its entries follow each other. Most entries hold one or two pixels:
    // those are taken without a branch, whose count noise would make unpredictable, and only the rest in a loop.
    std::array<std::uint64_t, 3> total{};
    std::uint32_t owner = blocks.empty() ? 0 : blocks.front().owner;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i + ahead < blocks.size())
            fetch(blocks[i + ahead]);
        const BlockPixels& block = blocks[i];
        if (block.owner != owner) {
            std::ranges::transform(sums[owner], total, sums[owner].begin(), std::plus());
            total = {};
            owner = block.owner;
        }
        const std::ptrdiff_t x = 3 * std::ptrdiff_t(block.index) * blockPixels;
        const Bytes source = row_data(mSource, block.y) + x, min = row_data(mMin, block.y) + x,
                    max = row_data(mMax, block.y) + x;
        const BitImage::Word pixels = block.pixels, second = pixels & (pixels - 1);
        const int firstAt = 3 * (std::countr_zero(pixels) % blockPixels);
        const int secondAt = second != 0 ? 3 * std::countr_zero(second) : firstAt;
        const int secondCounts = second != 0;
        for (int channel = 0; channel < 3; ++channel) {
            total[channel] += pixels != 0 ? difference(source, mGain, min, max, firstAt + channel) : 0;
            total[channel] += secondCounts * difference(source, mGain, min, max, secondAt + channel);
        }
        if (const BitImage::Word rest = second & (second - 1); rest != 0)
            std::ranges::transform(total, pixelSums(source, mGain, min, max, 0, rest), total.begin(), std::plus());
    }
    if (!blocks.empty())
        std::ranges::transform(sums[owner], total, sums[owner].begin(), std::plus());
}

void BandCheck::prefetchPixels(int y, int left, int right) const {
    // A few pixels lie in one or two cache lines: those are asked for without a loop, whose end noise would make
    // unpredictable.
    constexpr std::uintptr_t cacheLine = 64;
    for (const bgr8c_view_t* view : {&mSource, &mMin, &mMax}) {
        const std::uint8_t* row = row_data(*view, y);
        const auto first = reinterpret_cast<std::uintptr_t>(row + 3 * left) / cacheLine;
        const auto last = reinterpret_cast<std::uintptr_t>(row + 3 * right - 1) / cacheLine;
        __builtin_prefetch(reinterpret_cast<const void*>(first * cacheLine));
        __builtin_prefetch(reinterpret_cast<const void*>(last * cacheLine));
        for (std::uintptr_t line = first + 1; line < last; ++line)
            __builtin_prefetch(reinterpret_cast<const void*>(line * cacheLine));
    }
}

void BandCheck::prefetch(int y, int left, int right, LastBlock& last) const {
    constexpr int blockPixels = BitImage::wordBits, cacheLine = 64;
    const auto fetch = [&](int index) {
        if (last.fetchedY == y && last.fetchedIndex == index)
            return;
        last.fetchedY = y;
        last.fetchedIndex = index;
        // A row's last block may reach past its end, and the image's, so the lines are reckoned as addresses: a pointer
        // may not point past the image.
        for (const bgr8c_view_t* view : {&mSource, &mMin, &mMax}) {
            const auto block = reinterpret_cast<std::uintptr_t>(row_data(*view, y)) + 3 * blockPixels * index;
            for (int offset = 0; offset < 3 * blockPixels; offset += cacheLine)
                __builtin_prefetch(reinterpret_cast<const void*>(block + offset));
        }
    };
    if (left % blockPixels != 0)
        fetch(left / blockPixels);
    if (right % blockPixels != 0 && (right / blockPixels != left / blockPixels || left % blockPixels == 0))
        fetch(right / blockPixels);
}

} // namespace pixkit
#endif
