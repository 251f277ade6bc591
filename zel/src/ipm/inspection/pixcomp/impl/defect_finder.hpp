// The stages from a format and its band to a list of defects. They work on one bit per pixel and never write a
// difference or label image (docs/pixel-compare.md).
#pragma once

#include "platform/pixkit/band_check.hpp"
#include "platform/pixkit/labeling.hpp"
#include "platform/pixkit/span_sums.hpp"
#include "platform/pixkit/value_words.hpp"
#include "zel/src/ipm/inspection/pixcomp/impl/records.hpp"

namespace zel::ipm::inspection::pixcomp::impl {

/// For each format, call the stages in the order of their declaration.
class DefectFinder {
public:
    using Defects = std::vector<DefectsStruct>;

    void resize(int width, int height);

    void compare(const ::pixkit::BandCheck& band, ::pixkit::RowPool* pool) {
        band.mark(mDeviating, pool, &mSums, mMarkedRows);
    }
    /// Returns the number of regions.
    size_t label();
    /// Spends the three quotas in label order; the defects have their rectangles and areas.
    Defects filter(const Configuration& config);
    void locate();

    /// Centre and contour, and in the same pass over the spans what texture and membership count. `structure` is 255
    /// where the print is textured.
    void measureShape(const ::pixkit::ValueWords& structure, const ::pixkit::ValueWords& masks, Defects& defects);
    /// Both from what measureShape() counted.
    void measureTexture(Defects& defects) const;
    void measureContrast(const ::pixkit::BandCheck& band, Defects& defects);
    void measureMembership(Defects& defects) const;

private:
    /// The blocks of one row of a defect's spans that the defect shares with other regions and that are computed
    /// as they are, and the sums of those in which it has all deviating pixels or the most of them.
    struct RowShare {
        struct Block {
            int index;
            ::pixkit::BitImage::Word columns; ///< the defect's
        };
        std::array<uint64_t, 3> whole{};
        int count = 0;
        std::vector<Block> blocks; ///< room for a row's words
    };
    /// Sums the spans from `first` to the end of its row, one at a time; returns the end.
    std::size_t sumSpans(const ::pixkit::BandCheck& band, std::size_t first, std::vector<std::array<uint64_t, 3>>& sums,
                         ::pixkit::BandCheck::LastBlock& last) const;
    /// Finds the shared blocks of the spans [first, end) of a row, all of one defect and in raster order, as
    /// locate() gives them: the first starts in the leftmost word and the last ends in the rightmost. The pixels of
    /// others in a block whose sum the defect takes go to mOthers.
    void shareRow(std::size_t first, std::size_t end, RowShare& row);
    /// Asks memory for what measureContrast() computes at the end of span `index`.
    void prefetchEnd(const ::pixkit::BandCheck& band, std::size_t index, ::pixkit::BandCheck::LastBlock& last) const;

    ::pixkit::BitImage mDeviating;
    ::pixkit::BlockSums mSums;             ///< of the differences, where they deviate
    std::vector<std::uint8_t> mMarkedRows; ///< per row of mDeviating, whether it has a deviating pixel
    ::pixkit::RunLabeling mLabeling;
    std::span<const ::pixkit::RunLabeling::Region> mRegions;
    std::vector<uint32_t> mKept;
    std::vector<::pixkit::RunLabeling::Span> mSpans;
    std::vector<::pixkit::SpanSums> mSpanSums; ///< per defect
    std::vector<::pixkit::ValuePixels> mMembers;
    std::vector<::pixkit::BitImage::Word> mColumns; ///< for measureShape() to work in
    std::vector<::pixkit::BitImage::Word> mBounds;  ///< clear, but while a row is shared: the ends of its spans
    RowShare mRowShare;
    /// The first mOthersListed are to be taken from the block sums that hold them; the rest is room.
    std::vector<::pixkit::BandCheck::BlockPixels> mOthers;
    std::size_t mOthersListed = 0;
};

} // namespace zel::ipm::inspection::pixcomp::impl
