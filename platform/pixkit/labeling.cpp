#include "platform/pixkit/labeling.hpp"

#include "platform/pixkit/edges.hpp"

#include <bit>
#include <cstddef>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace pixkit {
namespace {

constexpr int beyondAnyRow = std::numeric_limits<int>::max();
constexpr int sentinels = 3; // a whole run and the start of another
constexpr std::uint32_t notChosen = std::numeric_limits<std::uint32_t>::max();
// growRegions() takes the records as five words each.
static_assert(sizeof(RunLabeling::Region) == 5 * sizeof(std::int32_t) && offsetof(RunLabeling::Region, bottom) == 16);

} // namespace

void RunLabeling::reserve(int width, int height) {
    const std::size_t runsPerRow = (width + 1) / 2;
    mWordsPerRow = (width + BitImage::wordBits - 1) / BitImage::wordBits;
    mEdges.resize(2 * runsPerRow + std::max(sentinels, edgeSlack));
    mEdgesAbove.resize(mEdges.size());
    mTouched.resize(runsPerRow);
    for (auto* list : {&mOpening, &mDeeper, &mJoining})
        list->resize(runsPerRow + edgeSlack);
    for (auto* counts : {&mEndedAbove, &mStartedAbove})
        counts->resize(runsPerRow);
    mPixelsToEnd.resize(runsPerRow + 1);
    mBounds.resize(mWordsPerRow + 1);
    mOwned.resize(mBounds.size());
    mFront.resize(width);
    mRunBits.resize(std::size_t(mWordsPerRow) * height);
    mBands.reserve(height);
    if (mRunLabels.size() < runsPerRow * height)
        mRunLabels.resize(runsPerRow * height);
    // Pixels that do not touch are at most one in four, and so are the runs that open a label. The pages stay
    // untouched until an image needs them.
    const std::size_t mostRegions = runsPerRow * ((height + 1) / 2);
    if (mParents.size() <= mostRegions) {
        mParents.resize(mostRegions + 1);
        mRegions.resize(mParents.size());
    }
    mChoiceOfRegion.reserve(mostRegions);
    if (const std::size_t mostEdges = 2 * runsPerRow * height; mFloodEdgeRoom < mostEdges) {
        mFloodEdges = std::make_unique_for_overwrite<int[]>(mostEdges);
        mFloodEdgeRoom = mostEdges;
    }
}

void RunLabeling::roomFor(std::size_t more) {
    if (const std::size_t size = mLabels + more + 1; mParents.size() < size) {
        mParents.resize(std::max(size, 2 * mParents.size()));
        mRegions.resize(mParents.size());
    }
}

std::span<const RunLabeling::Region> RunLabeling::label(const BitImage& image,
                                                        std::span<const std::uint8_t> markedRows) {
    if (!markedRows.empty() && markedRows.size() != std::size_t(image.height()))
        throw std::invalid_argument("RunLabeling: the marked rows and the image differ in height");
    reserve(image.width(), image.height());
    mLabels = 0;
    mFirstJoined = std::numeric_limits<std::uint32_t>::max();
    mLargest = {};
    mCoverAfter = false;
    mBands.clear();
    mFloodEdgeCount = 0;
    std::fill_n(mEdgesAbove.begin(), sentinels, beyondAnyRow);
    std::optional<std::uint32_t> flood;
    for (Band band{}, above{}; band.top < image.height();) {
        const BitImage::Word* row = image.row(band.top);
        // Two clear rows are equal, a clear one and another are not; only two with pixels are compared.
        const auto equalToTop = [&](int y) {
            if (markedRows.empty())
                return std::equal(row, row + image.wordsPerRow(), image.row(y));
            const bool marked = markedRows[y] != 0;
            return marked == (markedRows[band.top] != 0) &&
                   (!marked || std::equal(row, row + image.wordsPerRow(), image.row(y)));
        };
        do
            ++band.bottom;
        while (band.bottom < image.height() && equalToTop(band.bottom));
        closeGaps(image, band);
        if (flood)
            band.flood = advanceFlood(image, band, above, *flood);
        const int runs = findRuns(band);
        roomFor(runs);
        labelRuns(image, band, above, runs);
        flood = widenFlood(band, runs, image.width());
        band.runs = runs;
        if (band.flood) {
            band.firstEdge = mFloodEdgeCount;
            mFloodEdgeCount =
                std::copy_n(mEdges.data(), 2 * runs, mFloodEdges.get() + mFloodEdgeCount) - mFloodEdges.get();
        }
        if (runs > 0 || band.flood)
            mBands.push_back(band);
        mEdges.swap(mEdgesAbove);
        above = band;
        band = {above.bottom, above.bottom, above.firstRun + runs, std::nullopt};
    }
    if (mCoverAfter)
        numberRegions<true>();
    else
        numberRegions<false>();
    return {mRegions.data(), mRegionCount};
}

void RunLabeling::findSpans(std::span<const std::uint32_t> chosen, std::vector<Span>& spans) {
    spans.clear();
    if (chosen.empty())
        return;
    mChoiceOfRegion.assign(mRegionCount, notChosen);
    mChoiceOfOthers.resize(mTouched.size());
    int bottom = 0;
    for (std::uint32_t choice = 0; choice < chosen.size(); ++choice) {
        mChoiceOfRegion.at(chosen[choice]) = choice;
        bottom = std::max(bottom, mRegions[chosen[choice]].bottom);
    }

    for (const Band& band : mBands) {
        if (band.top >= bottom)
            break;
        const std::size_t begin = spans.size();
        coverRow(band, spans);
        const std::size_t end = spans.size();
        for (int y = band.top + 1; y < band.bottom; ++y) {
            for (std::size_t i = begin; i < end; ++i)
                spans.push_back({y, spans[i].left, spans[i].right, spans[i].choice});
        }
    }
}

void RunLabeling::coverRow(const Band& band, std::vector<Span>& spans) {
    const int runs = band.flood ? band.runs : findRuns(band);
    const auto regionOf = [&](int run) { return mParents[mRunLabels[band.firstRun + run]]; };
    const auto cover = [&](int left, int right, std::uint32_t region) {
        if (const std::uint32_t choice = mChoiceOfRegion[region]; choice != notChosen && left < right)
            spans.push_back({band.top, left, right, choice});
    };
    if (!band.flood) {
        for (int first = 0, run = 0; first < runs; first = run) {
            do
                ++run;
            while (run < runs && regionOf(run) == regionOf(first));
            cover(mEdges[2 * first], mEdges[2 * run - 1], regionOf(first));
        }
        return;
    }

    // The flood has all that lies between the runs of other regions. Most runs of a flooded row are its own, in an
    // order that noise makes unpredictable: the others are listed first, without a branch per run.
    const int* const edges = mFloodEdges.get() + band.firstEdge;
    const std::uint32_t flood = mParents[*band.flood];
    int* const others = mTouched.data();
    int count = 0;
    for (int run = 0; run < runs; ++run) {
        others[count] = run;
        count += regionOf(run) != flood;
    }
    // Their choices in a pass of their own too, so that the branch on whether one is chosen finds its answer ready.
    std::uint32_t* const choices = mChoiceOfOthers.data();
    for (int i = 0; i < count; ++i)
        choices[i] = mChoiceOfRegion[regionOf(others[i])];
    const Region& box = mRegions[flood];
    const std::uint32_t floodChoice = mChoiceOfRegion[flood];
    int left = box.left;
    for (int i = 0; i < count; ++i) {
        const int start = edges[2 * others[i]], end = edges[2 * others[i] + 1];
        if (const int right = std::min(start, box.right); floodChoice != notChosen && left < right)
            spans.push_back({band.top, left, right, floodChoice});
        if (choices[i] != notChosen)
            spans.push_back({band.top, start, end, choices[i]});
        left = std::max(left, end);
    }
    cover(left, box.right, flood);
}

// A run goes on over a gap of one pixel whose sides are joined above or below, or of two pixels that two pixels above
// or below join. That changes no region, and noise and halftones fall into far fewer runs. A pixel of such a gap has
// one of the run's own beside it, so that whatever touches it above or below touches the run: a wider gap would join
// what does not touch.
void RunLabeling::closeGaps(const BitImage& image, const Band& band) {
    pixkit::closeGaps(image.row(band.top - 1), image.row(band.top), image.row(band.bottom), runBits(band),
                      mWordsPerRow);
}

int RunLabeling::findRuns(const Band& band) {
    int* const edge = writeEdges(runBits(band), mWordsPerRow, mEdges.data());
    std::fill_n(edge, sentinels, beyondAnyRow);
    return (edge - mEdges.data()) / 2;
}

void RunLabeling::findBounds(const Band& band) {
    constexpr int lastBit = BitImage::wordBits - 1;
    const BitImage::Word* row = runBits(band);
    const int words = mWordsPerRow;
    Bounds* const bounds = mBounds.data(); // in registers, as the counts: the stores could change members
    std::uint64_t ends = 0, leadIns = words > 0 ? row[0] & 1 : 0;
    BitImage::Word carry = 0;
    const auto bound = [&](int i, BitImage::Word pixels, BitImage::Word next) {
        const BitImage::Word before = pixels << 1 | carry; // each column's left neighbour
        const BitImage::Word ended = before & ~pixels, starts = pixels & ~before;
        const BitImage::Word leadIn = starts >> 1 | (next & ~(pixels >> lastBit) & 1) << lastBit;
        bounds[i] = {{{ended, ends}, {leadIn, leadIns}}};
        ends += std::popcount(ended);
        leadIns += std::popcount(leadIn);
        carry = pixels >> lastBit;
    };
    // The last word and the one past the row have no word after them, which the loop then need not test for.
    int i = 0;
    for (; i + 1 < words; ++i)
        bound(i, row[i], row[i + 1]);
    for (; i <= words; ++i)
        bound(i, i < words ? row[i] : 0, 0);
}

std::optional<std::uint32_t> RunLabeling::advanceFlood(const BitImage& image, const Band& band, const Band& above,
                                                       std::uint32_t label) {
    mFront.advance(runBits(band), image.row(band.bottom));
    Region piece{0, beyondAnyRow, band.top, 0, band.bottom};
    const BitImage::Word *front = mFront.words(), *row = image.row(band.top);
    for (int i = 0; i < mWordsPerRow; ++i) {
        if (const BitImage::Word pixels = front[i] & row[i]) {
            piece.area += std::popcount(pixels) * (band.bottom - band.top);
            piece.left = std::min(piece.left, i * BitImage::wordBits + std::countr_zero(pixels));
            piece.right = i * BitImage::wordBits + std::bit_width(pixels);
        }
    }
    if (piece.area == 0)
        return std::nullopt;
    include(mRegions[label], piece);
    // The runs above that the front touches are listed first, without a branch that noise would make unpredictable,
    // and joined after.
    const int runsAbove = int(band.firstRun - above.firstRun);
    int* const touched = mTouched.data();
    int touching = 0;
    for (int run = 0; run < runsAbove; ++run) {
        touched[touching] = run;
        touching += mFront.touches(mEdgesAbove[2 * run], mEdgesAbove[2 * run + 1]);
    }
    for (int i = 0; i < touching; ++i)
        label = unite(label, rootOf(mRunLabels[above.firstRun + touched[i]]));
    mLargest.cover(mRegions[label]);
    return label;
}

// A front pays where a row has more runs than words and one large region has most of them. The run in the middle
// serves as the sample; a wrong guess costs only time.
std::optional<std::uint32_t> RunLabeling::widenFlood(const Band& band, int runs, int width) {
    const std::uint32_t* labels = mRunLabels.data() + band.firstRun;
    if (!band.flood && (runs <= mWordsPerRow || mRegions[rootOf(labels[runs / 2])].area < std::uint32_t(width)))
        return std::nullopt;
    const std::uint32_t flood = rootOf(band.flood ? *band.flood : labels[runs / 2]);
    for (int run = 0; run < runs; ++run) {
        if (rootOf(labels[run]) == flood)
            mFront.add(mEdges[2 * run], mEdges[2 * run + 1]);
    }
    return flood;
}

void RunLabeling::labelRuns(const BitImage& image, const Band& band, const Band& above, int runs) {
    if (runs == 0)
        return;
    const int* run = mEdges.data();
    // A run's pixels are those of the row that lie in it: a run may span gaps that are closed, and in a band with a
    // flood, the pixels between runs are the flood's. No such pixel lies between one run and the next, so a run's
    // pixels are those before its end less those before the end of the run before it.
    const BitImage::Word *pixels = image.row(band.top), *inRuns = runBits(band);
    auto* const owned = mOwned.data();
    std::uint64_t before = 0;
    for (int i = 0; i < mWordsPerRow; ++i) {
        owned[i][0] = {pixels[i] & inRuns[i], before};
        before += std::popcount(owned[i][0].bits);
    }
    owned[mWordsPerRow][0] = {0, before}; // for the end of a run at the end of the row
    const std::uint32_t* const labelAbove = mRunLabels.data() + above.firstRun;
    std::uint32_t* labels = mRunLabels.data() + band.firstRun;
    const int top = band.top, bottom = band.bottom, rows = bottom - top;
    // The records in locals: the compiler would read them again after each store of a region.
    std::uint32_t* const parents = mParents.data();
    Region* const regions = mRegions.data();
    std::uint32_t next = mLabels;
    if (labelAbove == labels) { // nothing above: each run opens a label, as isolated dots do
        openRuns(band, runs);
        return;
    }

    // The runs above that touch [left, right) are those that end after `left` and start at `right` or before. Both
    // are counted with the bits of mBounds, without a search, whose steps noise would make unpredictable, and
    // for all runs of the row before they are labelled, which must take one after the other.
    // The bounds of the band above are found here, where they are read, rather than for each band: isolated dots,
    // whose bands have no runs or none above, never need them.
    findBounds(above);
    const Bounds* const bounds = mBounds.data();
    for (int i = 0; i <= mWordsPerRow; ++i)
        owned[i][1] = bounds[i][1];
    const std::uint32_t *endedAbove = mEndedAbove.data(), *startedAbove = mStartedAbove.data();
    std::uint32_t* const pixelsToEnd = mPixelsToEnd.data(); // with none before the first run
    pixelsToEnd[0] = 0;
    countBefore(run, runs, bounds, owned, mEndedAbove.data(), pixelsToEnd + 1, mStartedAbove.data());
    // Each run's label first: until the row's runs are joined below, no root changes, so the labels of the runs above
    // are followed to their roots now, a vector of runs at a time, and a run that touches nothing above opens the
    // next label.
    int *const opening = mOpening.data(), *const deeper = mDeeper.data(), *const joining = mJoining.data();
    const RunsAbove lists =
        findLabelsAbove(endedAbove, startedAbove, runs, labelAbove, parents, labels, opening, deeper, joining);
    for (const int i : std::span(deeper, lists.deeper))
        labels[i] = rootIn(parents, labels[i]);
    // Empty, and covering no column, so that a run that opens it gives it its columns as if it grew it.
    const Region opened{0, std::numeric_limits<int>::max(), top, std::numeric_limits<int>::min(), bottom};
    for (const int i : std::span(opening, lists.opening)) {
        labels[i] = next;
        parents[next] = next;
        regions[next++] = opened;
    }
    // No region reaches below the band labelled last.
    growRegions(run, pixelsToEnd, labels, runs, rows, bottom, reinterpret_cast<std::int32_t*>(regions));
    std::uint32_t firstJoined = mFirstJoined;
    // A run that touches more runs above joins their regions after the row: the region that it grew holds its pixels
    // either way, and joining sums what each holds.
    for (const int i : std::span(joining, lists.joining)) {
        std::uint32_t label = rootIn(parents, labels[i]);
        for (std::uint32_t above = endedAbove[i] + 1; above < startedAbove[i]; ++above) {
            if (labelAbove[above] != label)
                label = uniteIn(parents, regions, label, rootIn(parents, labelAbove[above]), firstJoined);
        }
    }
    mLabels = next;
    mFirstJoined = firstJoined;
    // The regions grown here are covered once numbered: a run costs a few steps less, and noise gives millions.
    mCoverAfter = true;
}

// Each region is covered here, with its only run; the extent stays in locals, which the compiler keeps in registers,
// as it does the records, which it would read again after each store of a region.
void RunLabeling::openRuns(const Band& band, int runs) {
    const int* run = mEdges.data();
    const Bounds* const owned = mOwned.data();
    std::uint32_t* const labels = mRunLabels.data() + band.firstRun;
    const int top = band.top, bottom = band.bottom, rows = bottom - top;
    std::uint32_t* const parents = mParents.data();
    Region* const regions = mRegions.data();
    std::uint32_t next = mLabels, pixelsBeforeRun = 0;
    std::uint32_t largestArea = mLargest.area;
    int largestWidth = mLargest.width;
    for (int i = 0; i < runs; ++i, run += 2) {
        const int left = run[0], right = run[1];
        const CountedWord& atEnd = owned[unsigned(right) / BitImage::wordBits][0];
        const auto pixelsToEnd = std::uint32_t(
            atEnd.before + std::popcount(atEnd.bits & ((BitImage::Word{1} << right % BitImage::wordBits) - 1)));
        const std::uint32_t area = (pixelsToEnd - std::exchange(pixelsBeforeRun, pixelsToEnd)) * rows;
        labels[i] = next;
        parents[next] = next;
        regions[next++] = {area, left, top, right, bottom};
        largestArea = std::max(largestArea, area);
        largestWidth = std::max(largestWidth, right - left);
    }
    mLabels = next;
    mLargest = {largestArea, largestWidth, std::max(mLargest.height, rows)};
}

void RunLabeling::include(Region& region, const Region& later) {
    region.area += later.area;
    region.left = std::min(region.left, later.left);
    region.right = std::max(region.right, later.right);
    region.bottom = std::max(region.bottom, later.bottom);
}

std::uint32_t RunLabeling::rootIn(std::uint32_t* parents, std::uint32_t label) {
    while (parents[label] != label)
        label = parents[label] = parents[parents[label]];
    return label;
}

// The earlier label survives: it holds the region's first pixel, and with it the top row.
std::uint32_t RunLabeling::uniteIn(std::uint32_t* parents, Region* regions, std::uint32_t a, std::uint32_t b,
                                   std::uint32_t& firstJoined) {
    const std::uint32_t earlier = std::min(a, b), later = std::max(a, b); // in registers, not as references
    if (earlier != later) {
        parents[later] = earlier;
        firstJoined = std::min(firstJoined, later);
        include(regions[earlier], regions[later]);
    }
    return earlier;
}

// The labels before the first that was joined to another are regions of their own, already in place. With `cover`, the
// regions are covered as they are numbered: a label that was joined to another holds a part of that region, which
// exceeds nothing that the region does not.
template <bool cover>
void RunLabeling::numberRegions() {
    const std::uint32_t labels = mLabels; // in registers, as the rest: the stores below could change members
    std::uint32_t count = std::min(mFirstJoined, labels);
    Extent largest = mLargest;
    Region* const regions = mRegions.data();
    std::uint32_t* const parents = mParents.data();
    if (cover) {
        for (const Region& region : std::span(regions, count))
            largest.cover(region);
    }
    // Without a branch, which noise would make unpredictable: a region's record is copied whether or not the label
    // is a root, into a slot that a later root takes otherwise, and the parent's entry is read either way. An earlier
    // label's parent holds its index already.
    for (std::uint32_t label = count; label < labels; ++label) {
        const std::uint32_t parent = parents[label], index = parents[parent];
        const std::uint32_t root = parent == label;
        const Region region = regions[label];
        if (cover)
            largest.cover(region);
        regions[count] = region;
        parents[label] = index ^ ((index ^ count) & (0 - root));
        count += root;
    }
    mRegionCount = count;
    mLargest = largest;
}

std::size_t imgLabeling_wrap(const bgr8c_view_t& source, const gray32_view_t& labels, bgr8_pixel_t background,
                             std::size_t expectedRegions) {
    if (source.dimensions() != labels.dimensions())
        throw std::invalid_argument("imgLabeling_wrap: the views differ in size");
    BitImage foreground;
    foreground.resize(source.width(), source.height());
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            if (source(x, y) != background)
                foreground.set(x, y);
        }
    }

    RunLabeling labeling;
    std::vector<std::uint32_t> all(labeling.label(foreground).size());
    std::iota(all.begin(), all.end(), 0);
    std::vector<RunLabeling::Span> spans;
    spans.reserve(std::min<std::size_t>(expectedRegions, source.size()));
    labeling.findSpans(all, spans);

    fill_pixels(labels, boost::gil::gray32_pixel_t(0));
    for (const auto& span : spans) {
        for (int x = span.left; x < span.right; ++x)
            labels(x, span.y) = foreground.test(x, span.y) ? span.choice + 1 : 0;
    }
    return all.size();
}

} // namespace pixkit
