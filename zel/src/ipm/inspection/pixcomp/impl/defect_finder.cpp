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
    mBounds.assign(mDeviating.wordsPerRow() + 1, 0);
    mRowShare.blocks.resize(mDeviating.wordsPerRow());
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
// only their cache lines are asked for. The masks are taken without a loop or branch, since noise makes every choice
// here unpredictable.
void DefectFinder::prefetchEnd(const ::pixkit::BandCheck& band, std::size_t index,
                               ::pixkit::BandCheck::LastBlock& last) const {
    constexpr int fewPixels = 8;
    const Span& span = mSpans[index];
    const Word* marks = mDeviating.row(span.y);
    const int head = span.left / wordBits, tail = (span.right - 1) / wordBits, end = span.right / wordBits;
    const int into = span.right % wordBits;
    const Word before = (Word{1} << into) - 1; // the span's columns in its end block
    int gapEnd = wordBits;
    bool joined = false; // with the next span, of the same defect, in the block
    if (index + 1 < mSpans.size() && mSpans[index + 1].y == span.y) {
        const Span& next = mSpans[index + 1];
        gapEnd = std::clamp(next.left - end * wordBits, into, wordBits);
        joined = next.choice == span.choice && next.left < (end + 1) * wordBits;
    }
    const Word gapColumns = (gapEnd == wordBits ? BitImage::allBits : (Word{1} << gapEnd) - 1) & ~before;
    const Word gap = into != 0 && end < mDeviating.wordsPerRow() ? marks[end] & gapColumns : 0;
    // A span with few pixels in a block that it only partly covers, and shares with no span of its defect, computes
    // them one by one, and so may those beside it: the whole block is asked for, once.
    const Word tailColumns = into != 0 ? before : BitImage::allBits;
    const Word headColumns =
        (BitImage::allBits << span.left % wordBits) & (head == tail ? tailColumns : BitImage::allBits);
    const auto fewIn = [&](int i, Word columns) {
        const int own = std::popcount(marks[i] & columns);
        return (columns != BitImage::allBits) & (own != 0) & (own <= fewPixels);
    };
    const bool few = (!joined) & (fewIn(head, headColumns) | ((tail != head) & fewIn(tail, tailColumns)));
    if (few || std::popcount(gap) > fewPixels) {
        band.prefetch(span.y, span.left, span.right, last);
        return;
    }
    if (gap != 0) // else the block's sum is all, or its other pixels are those before the span, asked for already
        band.prefetchPixels(span.y, end * wordBits + std::countr_zero(gap), end * wordBits + std::bit_width(gap));
}

void DefectFinder::measureContrast(const ::pixkit::BandCheck& band, Defects& defects) {
    // The other pixels within a span lie inside the band, so they add nothing. A row whose spans are all of one defect
    // is taken a block at a time: a block in which all deviating pixels are the defect's gives its sum, and only one
    // that the defect shares with other regions is computed. Where few of its deviating pixels are the others', as
    // where a large region falls into many short spans, the defect takes the block's sum, and those pixels are
    // listed, to be taken off after all rows in one pass that asks memory for them a steady distance ahead. A row of
    // several defects is taken a span at a time.
    constexpr std::size_t fewSpans = 4; // in a row, which cover few blocks that they share
    std::vector<std::array<uint64_t, 3>> sums(defects.size()), others(defects.size());
    ::pixkit::BandCheck::LastBlock last;
    const auto add = [&](uint32_t choice, const std::array<uint64_t, 3>& part) {
        std::ranges::transform(sums[choice], part, sums[choice].begin(), std::plus());
    };
    mOthersListed = 0;
    for (std::size_t first = 0, end = 0; first < mSpans.size(); first = end) {
        const Span& span = mSpans[first];
        for (end = first + 1; end < mSpans.size() && mSpans[end].y == span.y && mSpans[end].choice == span.choice;)
            ++end;
        if ((end < mSpans.size() && mSpans[end].y == span.y) || end - first < fewSpans) {
            end = sumSpans(band, first, sums, last);
            continue;
        }
        shareRow(first, end, mRowShare);
        for (int k = 0; k < mRowShare.count; ++k) {
            const auto& block = mRowShare.blocks[k];
            add(span.choice, band.sum(span.y, block.index, block.columns, mDeviating, mSums, last));
        }
        add(span.choice, mRowShare.whole);
    }
    band.addSums(std::span(mOthers).first(mOthersListed), others);
    for (size_t i = 0; i < defects.size(); ++i) {
        // The others' pixels are part of the block sums added, so the difference is never below 0.
        std::ranges::transform(sums[i], others[i], sums[i].begin(), std::minus());
        defects[i].Contrast = meanOf(std::ranges::max(sums[i]), defects[i]);
    }
}

void DefectFinder::shareRow(std::size_t first, std::size_t end, RowShare& row) {
    const int y = mSpans[first].y;
    const uint32_t choice = mSpans[first].choice;
    // The defect's columns: each span's ends are flipped in a row of bits, whose running parity is then 1 inside them.
    Word* bounds = mBounds.data();
    for (std::size_t i = first; i < end; ++i) {
        bounds[mSpans[i].left / wordBits] ^= Word{1} << mSpans[i].left % wordBits;
        bounds[mSpans[i].right / wordBits] ^= Word{1} << mSpans[i].right % wordBits;
    }
    const Word* marks = mDeviating.row(y);
    const ::pixkit::BlockSums::Sums* blockSums = mSums.row(y);
    const int wholeBlocks = mSums.blocksPerRow();
    const int left = mSpans[first].left / wordBits, right = (mSpans[end - 1].right - 1) / wordBits;
    uint64_t blue = 0, green = 0, red = 0;
    int count = 0;
    if (mOthers.size() < mOthersListed + std::size_t(right - left + 1))
        mOthers.resize(std::max(2 * mOthers.size(), mOthersListed + std::size_t(mDeviating.wordsPerRow())));
    ::pixkit::BandCheck::BlockPixels* others = mOthers.data();
    std::size_t listed = mOthersListed;
    Word inside = 0; // all ones where the defect's columns go on past the word before
    for (int i = left; i <= right; ++i) {
        Word columns = bounds[i];
        bounds[i] = 0;
        columns ^= columns << 1;
        columns ^= columns << 2;
        columns ^= columns << 4;
        columns ^= columns << 8;
        columns ^= columns << 16;
        columns ^= columns << 32;
        columns ^= inside;
        inside = 0 - (columns >> (wordBits - 1));
        const Word own = marks[i] & columns, other = marks[i] & ~columns;
        const bool whole = i < wholeBlocks;
        // A block of the defect's alone gives its sum; so does one of few other pixels, which are listed to be taken
        // off; the rest are computed. Noise makes each of these choices unpredictable, so none of them branches.
        const bool few = (other != 0) & (::pixkit::BandCheck::pixelsRead(marks[i], columns, whole) == other);
        if (whole) { // a partial block at the row's end has no sum
            const uint64_t take = 0 - uint64_t((own != 0) & ((other == 0) | few));
            blue += blockSums[i][0] & take;
            green += blockSums[i][1] & take;
            red += blockSums[i][2] & take;
        }
        others[listed] = {y, i, other, choice};
        listed += few;
        row.blocks[count] = {i, columns};
        count += (own != 0) & !few & ((other != 0) | !whole);
    }
    bounds[right + 1] = 0;
    row.whole = {blue, green, red};
    row.count = count;
    mOthersListed = listed;
}

std::size_t DefectFinder::sumSpans(const ::pixkit::BandCheck& band, std::size_t first,
                                   std::vector<std::array<uint64_t, 3>>& sums,
                                   ::pixkit::BandCheck::LastBlock& last) const {
    // The blocks at a span's ends are gathered per defect with the ends of the spans beside it. Those blocks are
    // asked for some spans ahead, since short spans leave the processor no time to find them itself.
    constexpr std::size_t ahead = 10;
    const auto lastBlock = [](const Span& span) { return std::pair(span.y, (span.right - 1) / wordBits); };
    const auto add = [&](uint32_t choice, const std::array<uint64_t, 3>& part) {
        std::ranges::transform(sums[choice], part, sums[choice].begin(), std::plus());
    };

    // The columns of the end block in hand that the defect's spans one after the other cover.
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

    std::size_t i = first;
    for (const int y = mSpans[first].y; i < mSpans.size() && mSpans[i].y == y; ++i) {
        // A span that ends in the block where the one before it ended lies wholly in that block, which was asked for.
        if (const std::size_t later = i + ahead;
            later < mSpans.size() && lastBlock(mSpans[later]) != lastBlock(mSpans[later - 1]))
            prefetchEnd(band, later, last);
        const Span& span = mSpans[i];
        ::pixkit::splitIntoBlocks(
            span.left, span.right,
            [&](int from, int to) { add(span.choice, mSums.total(span.y, from, to, mDeviating)); },
            [&](int index, Word columns) { share(span.y, index, span.choice, columns); });
    }
    sumOpen();
    return i;
}

void DefectFinder::measureMembership(Defects& defects) const {
    for (const ::pixkit::ValuePixels& members : mMembers)
        addMembership(defects[members.choice], members.value, members.pixels);
}

} // namespace zel::ipm::inspection::pixcomp::impl
