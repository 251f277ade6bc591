// Finds the 8-connected regions of an image, numbered in the raster order of their first pixels.
#pragma once

#include "platform/pixkit/edges.hpp"
#include "platform/pixkit/flood_front.hpp"
#include "platform/pixkit/image.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pixkit {

/// Labels runs of set pixels in place of single pixels, so that its time follows what the image holds.
class RunLabeling {
public:
    /// Area and bounding box; `right` and `bottom` lie one past the last pixel.
    struct Region {
        std::uint32_t area;
        int left, top, right, bottom;
    };

    /// The columns [left, right) of a row, in which every set pixel belongs to one region.
    struct Span {
        int y, left, right;
        std::uint32_t choice; ///< the region's position among the chosen ones
    };

    /// The largest area, width and height of any region, each on its own.
    struct Extent {
        std::uint32_t area;
        int width, height;

        void cover(const Region& region) {
            area = std::max(area, region.area);
            width = std::max(width, region.right - region.left);
            height = std::max(height, region.bottom - region.top);
        }
    };

    /// Takes all the memory that label() can need for an image of this size.
    void reserve(int width, int height);

    /// The result is valid until the next call. `markedRows`, if given, holds one entry per row, 0 where the row has no
    /// set pixel and 1 where it has: such rows are not read to find which rows are equal.
    std::span<const Region> label(const BitImage& image, std::span<const std::uint8_t> markedRows = {});

    /// Covers the `chosen` regions (indices into label()'s result) of the image labelled last, in raster order.
    void findSpans(std::span<const std::uint32_t> chosen, std::vector<Span>& spans);

    /// Of the image labelled last: no region exceeds it, so that a caller can pass over regions it would not keep.
    const Extent& largest() const { return mLargest; }

private:
    /// Equal rows that follow each other, as clean print and streaks give them, are labelled as one.
    struct Band {
        int top, bottom;
        std::size_t firstRun;               ///< in mRunLabels
        std::optional<std::uint32_t> flood; ///< the label of the pixels that lie in none of the band's runs
        std::size_t firstEdge = 0;          ///< with a flood, in mFloodEdges
        int runs = 0;
    };

    BitImage::Word* runBits(const Band& band) { return mRunBits.data() + std::size_t(band.top) * mWordsPerRow; }
    void closeGaps(const BitImage& image, const Band& band);
    /// Writes the start and the end of each run to mEdges, then sentinels; returns the number of runs.
    int findRuns(const Band& band);
    /// Where the runs of the band start and end, as mBounds, so that the band below finds the runs it touches.
    void findBounds(const Band& band);
    void labelRuns(const BitImage& image, const Band& band, const Band& above, int runs);
    /// Labels the runs of a band with nothing above, each as a region of its own.
    void openRuns(const Band& band, int runs);
    /// Both return the label of the front's region, if there is a front.
    std::optional<std::uint32_t> advanceFlood(const BitImage& image, const Band& band, const Band& above,
                                              std::uint32_t label);
    std::optional<std::uint32_t> widenFlood(const Band& band, int runs, int width);
    void coverRow(const Band& band, std::vector<Span>& spans);
    static void include(Region& region, const Region& later);
    std::uint32_t rootOf(std::uint32_t label) { return rootIn(mParents.data(), label); }
    std::uint32_t unite(std::uint32_t a, std::uint32_t b) {
        return uniteIn(mParents.data(), mRegions.data(), a, b, mFirstJoined);
    }
    static std::uint32_t rootIn(std::uint32_t* parents, std::uint32_t label);
    static std::uint32_t uniteIn(std::uint32_t* parents, Region* regions, std::uint32_t a, std::uint32_t b,
                                 std::uint32_t& firstJoined);
    template <bool cover>
    void numberRegions();

    int mWordsPerRow = 0;
    std::vector<BitImage::Word> mRunBits; ///< in each band's top row, the runs that are labelled one by one
    FloodFront mFront;
    std::vector<int> mEdges;
    std::vector<int> mEdgesAbove;
    std::vector<int> mTouched; ///< the runs above that a flood touches; once labelled, a row's runs of other regions
    /// The runs of the row labelled that touch no run above, those whose label above is not a root, and those that
    /// touch more than one.
    std::vector<int> mOpening, mDeeper, mJoining;
    /// Per word of a row, with one more: the columns one past the end of a run, and those just left of where one
    /// starts. A run that starts in column 0 has its column left of the row, before all others. Shifted so, the
    /// starts up to a run's last column are counted in the same word and with the same mask as the pixels before its
    /// end.
    using Bounds = std::array<CountedWord, 2>;
    std::vector<Bounds> mBounds; ///< of the band above the one labelled
    /// Per word of the row labelled, with one more: its pixels that lie in runs, and the lead-ins of the row above.
    std::vector<Bounds> mOwned;
    /// Per run of the row labelled: the runs above that end before it, those that start before its end, and, after a
    /// first entry of 0, its pixels and those of the runs before it.
    std::vector<std::uint32_t> mEndedAbove, mStartedAbove, mPixelsToEnd;
    std::vector<Band> mBands;
    std::vector<std::uint32_t> mRunLabels; ///< provisional
    /// Leaves the elements uninitialised, so that reserved pages stay untouched until a label is written there.
    template <class T>
    struct Unset : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = Unset<U>;
        };
        template <class U, class... Args>
        void construct(U* at, Args&&... args) {
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
        template <class U>
        void construct(U* at) {
            ::new (static_cast<void*>(at)) U;
        }
    };
    /// Makes room for `more` labels beyond those given, and one to spare.
    void roomFor(std::size_t more);

    /// Per provisional label: an earlier label of the same region, or itself; in the end the region's index.
    std::vector<std::uint32_t, Unset<std::uint32_t>> mParents;
    std::uint32_t mLabels = 0;      ///< given so far; both vectors have room for more
    std::uint32_t mFirstJoined = 0; ///< the lowest label that has a parent other than itself
    std::vector<Region, Unset<Region>> mRegions;
    std::uint32_t mRegionCount = 0; ///< once numbered
    Extent mLargest{};
    bool mCoverAfter = false; ///< whether a region grew in a band with runs above, so that label() covers them all
    /// The edges of the bands with a flood, which findSpans() takes from here: where noise floods a region, finding
    /// them again took it most of its time.
    std::unique_ptr<int[]> mFloodEdges; ///< left unset, so that its pages stay untouched until edges are kept there
    std::size_t mFloodEdgeRoom = 0;
    std::size_t mFloodEdgeCount = 0;
    std::vector<std::uint32_t> mChoiceOfRegion;
    std::vector<std::uint32_t> mChoiceOfOthers; ///< of the runs in mTouched, as spans are found
};

/// Writes 0 for the `background` pixels and 1, 2, ... for the regions of all others; returns their number.
/// `expectedRegions` is a hint for the memory to take, not a limit.
std::size_t imgLabeling_wrap(const bgr8c_view_t& source, const gray32_view_t& labels, bgr8_pixel_t background,
                             std::size_t expectedRegions = 0);

} // namespace pixkit
