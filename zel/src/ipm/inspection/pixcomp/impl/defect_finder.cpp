#include "zel/src/ipm/inspection/pixcomp/impl/defect_finder.hpp"

#include "platform/pixkit/span_sums.hpp"

#include <bit>
#include <utility>

namespace zel::ipm::inspection::pixcomp::impl {
namespace {

using ::pixkit::BitImage;
using ::pixkit::row_data;
using Span = ::pixkit::RunLabeling::Span;
using Word = BitImage::Word;

constexpr int wordBits = BitImage::wordBits;
constexpr uint8_t textured = 255; // in the structure mask, which is 0 elsewhere

float meanOf(uint64_t sum, const DefectsStruct& defect) {
    return double(sum) / defect.Area;
}

void addMembership(DefectsStruct& defect, uint8_t label, uint32_t area) {
    auto entry = std::ranges::lower_bound(defect.Membership, label, {}, &MembershipStruct::MaskId);
    if (entry == defect.Membership.end() || entry->MaskId != label)
        entry = defect.Membership.insert(entry, {label, 0});
    entry->Area += area;
}

} // namespace

void DefectFinder::resize(int width, int height) {
    mDeviating.resize(width, height);
    mSums.resize(width, height);
    mMarkedRows.assign(height, 0);
    mLabeling.reserve(width, height);
}

size_t DefectFinder::label() {
    mRegions = mLabeling.label(mDeviating, mMarkedRows);
    return mRegions.size();
}

DefectFinder::Defects DefectFinder::filter(const Configuration& config) {
    uint32_t sizeQuota = config.mMaxNumSizeRegions;
    uint32_t widthQuota = config.mMaxNumWidthRegions;
    uint32_t heightQuota = config.mMaxNumHeightRegions;
    const auto spend = [](uint32_t& quota) { return quota > 0 && quota-- > 0; };

    const uint32_t minSize = config.mMinSizeRegions, minWidth = config.mMinWidthRegions;
    const uint32_t minHeight = config.mMinHeightRegions;
    const double minFill = config.mMinFillfactorRegions;

    Defects defects;
    mKept.clear();
    if (const auto& largest = mLabeling.largest();
        largest.area < minSize && uint32_t(largest.width) < minWidth && uint32_t(largest.height) < minHeight)
        return defects;
    // Once all quotas are spent, no later region can be kept. Most regions of a noisy format meet no minimum, and
    // are passed over without a branch each.
    const std::span<const ::pixkit::RunLabeling::Region> regions = mRegions;
    for (uint32_t index = 0; index < regions.size() && (sizeQuota | widthQuota | heightQuota) != 0; ++index) {
        const auto& region = regions[index];
        const uint32_t width = region.right - region.left, height = region.bottom - region.top;
        if (!((region.area >= minSize) | (width >= minWidth) | (height >= minHeight)))
            continue;
        const auto isFilled = [&] { return region.area / (double(width) * height) >= minFill; };
        if ((region.area >= minSize && spend(sizeQuota)) || (width >= minWidth && isFilled() && spend(widthQuota)) ||
            (height >= minHeight && isFilled() && spend(heightQuota))) {
            mKept.push_back(index);
            defects.push_back({.Rect = {region.left, region.top, region.right, region.bottom}, .Area = region.area});
        }
    }
    return defects;
}

void DefectFinder::locate() {
    mLabeling.findSpans(mKept, mSpans);
}

void DefectFinder::measureShape(const ::pixkit::ValueWords& structure, const ::pixkit::ValueWords& masks,
                                Defects& defects) {
    // Center first gathers the sums of columns and rows, which a double holds exactly.
    mSpanSums.assign(defects.size(), {});
    mMembers.clear();
    ::pixkit::addSpanSums(mDeviating, mSpans, structure, textured, masks, mSpanSums, mMembers, mColumns);
    for (size_t i = 0; i < defects.size(); ++i) {
        DefectsStruct& defect = defects[i];
        const ::pixkit::SpanSums& sum = mSpanSums[i];
        defect.Center = {double(sum.columns) / defect.Area + 0.5, double(sum.rows) / defect.Area + 0.5};
        defect.ContourHori += sum.horizontal;
        defect.ContourVert += sum.vertical;
        defect.ContourDiag += sum.diagonal;
    }
}

void DefectFinder::measureTexture(Defects& defects) const {
    for (size_t i = 0; i < defects.size(); ++i)
        defects[i].Textured = meanOf(textured * mSpanSums[i].marked, defects[i]) / double{textured};
}

// Where few deviating pixels follow the span in its last block, they are all that its block needs, with the sum:
// only their cache lines are asked for.
void DefectFinder::prefetchEnd(const ::pixkit::BandCheck& band, std::size_t index,
                               ::pixkit::BandCheck::LastBlock& last) const {
    constexpr int fewPixels = 8;
    const Span& span = mSpans[index];
    const int block = span.right / wordBits, blockEnd = (block + 1) * wordBits;
    int gapEnd = blockEnd;
    bool joined = false; // with the next span, of the same defect, in the block
    if (index + 1 < mSpans.size() && mSpans[index + 1].y == span.y) {
        gapEnd = std::clamp(mSpans[index + 1].left, span.right, blockEnd);
        joined = mSpans[index + 1].choice == span.choice && mSpans[index + 1].left < blockEnd;
    }
    Word gap = 0;
    if (span.right % wordBits != 0 && block < mDeviating.wordsPerRow())
        BitImage::forEachMask(span.right, gapEnd,
                              [&](int i, Word columns) { gap = mDeviating.row(span.y)[i] & columns; });
    // A span with few pixels in a block that it only partly covers, and shares with no span of its defect, computes
    // them one by one, and so may those beside it: the whole block is asked for, once.
    bool few = false;
    BitImage::forEachMask(span.left, span.right, [&](int i, Word columns) {
        const int own = std::popcount(mDeviating.row(span.y)[i] & columns);
        few |= !joined && columns != BitImage::allBits && own != 0 && own <= fewPixels;
    });
    if (few || std::popcount(gap) > fewPixels) {
        band.prefetch(span.y, span.left, span.right, last);
        return;
    }
    if (gap != 0) // else the block's sum is all, or its other pixels are those before the span, asked for already
        band.prefetchPixels(span.y, block * wordBits + std::countr_zero(gap), block * wordBits + std::bit_width(gap));
}

void DefectFinder::measureContrast(const ::pixkit::BandCheck& band, Defects& defects) const {
    // The other pixels within a span lie inside the band, so they add nothing. A span takes the blocks that lie wholly
    // in it from their sums. The blocks at its ends are gathered per defect with the ends of the spans beside it, so
    // that a large region which small ones break into many short spans takes such a block from its sum less the few
    // pixels of the others. Those blocks are asked for some spans ahead, since short spans leave the processor no
    // time to find them itself.
    constexpr std::size_t ahead = 10;
    std::vector<std::array<uint64_t, 3>> sums(defects.size());
    ::pixkit::BandCheck::LastBlock last;
    const auto lastBlock = [](const Span& span) { return std::pair(span.y, (span.right - 1) / wordBits); };
    const auto add = [&](uint32_t choice, const std::array<uint64_t, 3>& part) {
        std::ranges::transform(sums[choice], part, sums[choice].begin(), std::plus());
    };

    // The columns of the end block in hand that the defect's spans one after the other cover: a large region's spans
    // follow each other there, where only regions that are not kept lie between them.
    struct Share {
        int y = -1, index = -1;
        uint32_t choice = 0;
        Word columns = 0;
    } open;
    const auto sumOpen = [&] {
        if (open.columns != 0)
            add(open.choice, band.sum(open.y, open.index, open.columns, mDeviating, mSums, last));
    };
    const auto share = [&](int y, int index, uint32_t choice, Word columns) {
        if (y == open.y && index == open.index && choice == open.choice) {
            open.columns |= columns;
            return;
        }
        sumOpen();
        open = {y, index, choice, columns};
    };

    for (std::size_t i = 0; i < mSpans.size(); ++i) {
        // A span that ends in the block where the one before it ended lies wholly in that block, which was asked for.
        if (const std::size_t later = i + ahead;
            later < mSpans.size() && lastBlock(mSpans[later]) != lastBlock(mSpans[later - 1]))
            prefetchEnd(band, later, last);
        const Span& span = mSpans[i];
        ::pixkit::splitIntoBlocks(
            span.left, span.right,
            [&](int first, int end) { add(span.choice, mSums.total(span.y, first, end, mDeviating)); },
            [&](int index, Word columns) { share(span.y, index, span.choice, columns); });
    }
    sumOpen();
    for (size_t i = 0; i < defects.size(); ++i)
        defects[i].Contrast = meanOf(std::ranges::max(sums[i]), defects[i]);
}

void DefectFinder::measureMembership(Defects& defects) const {
    for (const ::pixkit::ValuePixels& members : mMembers)
        addMembership(defects[members.choice], members.value, members.pixels);
}

} // namespace zel::ipm::inspection::pixcomp::impl
