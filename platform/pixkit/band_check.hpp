// Compares a colour image with a tolerance band in one pass over memory, writing no intermediate image.
#pragma once

#include "platform/pixkit/bit_image.hpp"
#include "platform/pixkit/gain.hpp"
#include "platform/pixkit/image.hpp"
#include "platform/pixkit/row_pool.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <vector>

namespace pixkit {

/// The differences of each block of 64 pixels of a row, summed channel by channel, for the blocks that lie wholly in
/// the image. BandCheck::mark() writes the sums of the blocks that have a deviating pixel, and only those: the others'
/// are 0, whatever they hold.
class BlockSums {
public:
    using Sums = std::array<std::uint16_t, 3>; ///< blue, green, red: 64 times 255 at most

    void resize(int width, int height) {
        mWidth = width;
        mHeight = height;
        mBlocksPerRow = width / BitImage::wordBits;
        mSums.resize(std::size_t(mBlocksPerRow) * height);
    }

    bool fits(int width, int height) const { return width == mWidth && height == mHeight; }
    /// The sums over the blocks [first, last) of row `y`, where mark() gave the `deviating` pixels.
    std::array<std::uint64_t, 3> total(int y, int first, int last, const BitImage& deviating) const {
        std::array<std::uint64_t, 3> sum{};
        const Sums* sums = row(y);
        const BitImage::Word* marks = deviating.row(y);
        for (int i = first; i < last; ++i) {
            const std::uint64_t deviates = 0 - std::uint64_t{marks[i] != 0}; // else the block's sums are stale
            for (int channel = 0; channel < 3; ++channel)
                sum[channel] += sums[i][channel] & deviates;
        }
        return sum;
    }
    int blocksPerRow() const { return mBlocksPerRow; }
    Sums* row(int y) { return mSums.data() + std::size_t(y) * mBlocksPerRow; }
    const Sums* row(int y) const { return mSums.data() + std::size_t(y) * mBlocksPerRow; }

private:
    int mWidth = 0;
    int mHeight = 0;
    int mBlocksPerRow = 0;
    std::vector<Sums> mSums;
};

/// Splits the columns [left, right) of a row into the blocks of 64 that lie wholly in them, given to `whole` as the
/// range [first, last) when there are any, and the columns of the blocks at either end that they only partly cover,
/// given to `part` with the block's index.
template <class Whole, class Part>
void splitIntoBlocks(int left, int right, Whole whole, Part part) {
    constexpr int blockPixels = BitImage::wordBits;
    if (left >= right)
        return;
    const int head = left / blockPixels, tail = (right - 1) / blockPixels;
    if (const int first = (left + blockPixels - 1) / blockPixels, last = right / blockPixels; first < last)
        whole(first, last);
    const BitImage::Word below =
        right % blockPixels == 0 ? BitImage::allBits : (BitImage::Word{1} << right % blockPixels) - 1;
    if (left % blockPixels != 0)
        part(head, (BitImage::allBits << left % blockPixels) & (head == tail ? below : BitImage::allBits));
    if (right % blockPixels != 0 && (tail != head || left % blockPixels == 0))
        part(tail, below);
}

/// Answers questions about the difference image that mult_const_op followed by diff_range_op would give.
class BandCheck {
public:
    /// The views must have one size (else std::invalid_argument) and outlive this object.
    BandCheck(const bgr8c_view_t& source, double factor, const bgr8c_view_t& min, const bgr8c_view_t& max);

    /// Sets exactly the pixels whose difference is not black. `deviating`, and `sums` if given, must have the views'
    /// size. `markedRows`, if given, has an entry per row, 0 where that row of `deviating` is clear and 1 where it may
    /// not be; a clear row is not written again unless it deviates. On return the entries say which rows deviate.
    /// With a pool, its workers share the rows.
    void mark(BitImage& deviating, RowPool* pool = nullptr, BlockSums* sums = nullptr,
              std::span<std::uint8_t> markedRows = {}) const;

    /// The sums of the differences in blue, green and red over the columns [left, right) of row `y`.
    std::array<std::uint64_t, 3> sum(int y, int left, int right) const;
    /// The differences of the block that a sum computed last, kept for the next sum, which often ends or starts in
    /// the same block, and the block asked for last. It belongs to one BandCheck.
    struct LastBlock {
        int y = -1;
        int index = -1;
        alignas(64) std::array<std::uint8_t, 3 * BitImage::wordBits> differences;
        int fetchedY = -1;
        int fetchedIndex = -1;
    };

    /// The same, taken from the sums of the blocks within those columns where mark() gave the `deviating` pixels
    /// and their `sums`.
    std::array<std::uint64_t, 3> sum(int y, int left, int right, const BitImage& deviating, const BlockSums& sums,
                                     LastBlock& last) const;
    /// The same over the `columns` of the block `index` of row `y`, which may be any of its columns: where few
    /// deviating pixels of the block lie outside them, they are taken from the block's sum.
    std::array<std::uint64_t, 3> sum(int y, int index, BitImage::Word columns, const BitImage& deviating,
                                     const BlockSums& sums, LastBlock& last) const;
    /// The pixels of a block whose differences that sum reads from the images, where `marks` are the block's
    /// deviating pixels and `whole` says whether it lies wholly in the image: where few deviating pixels lie outside
    /// the columns, those, which it takes from the block's sum; where many lie inside, all of the block, which it
    /// computes again; else those inside, one by one.
    static BitImage::Word pixelsRead(BitImage::Word marks, BitImage::Word columns, bool whole) {
        constexpr int fewPixels = 8;
        const BitImage::Word wanted = marks & columns, outside = marks & ~columns;
        if (whole && std::popcount(outside) <= std::min(fewPixels, std::popcount(wanted)))
            return outside;
        return whole && std::popcount(wanted) > fewPixels ? BitImage::allBits : wanted;
    }
    /// Some pixels of block `index` of row `y`, whose differences count towards the sums of `owner`.
    struct BlockPixels {
        int y;
        int index;
        BitImage::Word pixels;
        std::uint32_t owner;
    };
    /// Adds the sums of the differences in blue, green and red over each entry's pixels to `sums[owner]`. For entries
    /// in raster order, as a large region's shared blocks are listed: the memory is asked for the pixels of each
    /// entry some entries before it is summed, which keeps a steady number of reads in flight.
    void addSums(std::span<const BlockPixels> blocks, std::span<std::array<std::uint64_t, 3>> sums) const;
    /// Asks the memory early for what that sum will compute: the blocks at either end, unless they lie wholly within
    /// the columns.
    void prefetch(int y, int left, int right, LastBlock& last) const;
    /// Asks the memory early for the pixels [left, right) of row `y`.
    void prefetchPixels(int y, int left, int right) const;

private:
    bgr8c_view_t mSource;
    Gain mGain;
    bgr8c_view_t mMin;
    bgr8c_view_t mMax;
};

} // namespace pixkit
