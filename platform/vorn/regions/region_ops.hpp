// The operators that turn pictures into region sets and region sets into pictures: graph segmentation, collecting
// the areas of one colour, labelling set pixels, measuring the regions' colours and filling them in.
//
// Regions found in an area, and regions measured on one, count their coordinates from the area's corner; a set found
// takes the area's size. The operators that read or draw a set hold it by reference: the caller keeps it alive
// while they run.
#pragma once

#include "platform/pixkit/segmentation.hpp"
#include "platform/vorn/images/operator.hpp"
#include "platform/vorn/regions/regionset.hpp"

namespace vorn {

/// Graph segmentation of a colour area into components of similar colour (Felzenszwalb and Huttenlocher, on the
/// 8-neighbour grid, edges weighing the Euclidean distance of the colours). Each component is painted in a colour
/// of its own, so that `regop` collects it as one region; which colour is not fixed.
class rgbsegmop : public img2op {
public:
    rgbsegmop() : img2op(ImageKind::Bgr) {}
    /// A larger `k` makes larger components; components below `minsize` pixels join their most similar neighbour.
    /// -1, and no change, for a negative value or a `k` that is not a number.
    int32_t config(double k, int32_t minsize);
    /// The number of components.
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;

    /// The number of components of the last picture.
    size_t count() const { return count_; }

private:
    double k_ = 300;
    int32_t minsize_ = 20;
    size_t count_ = 0;
    pixkit::GraphSegmentation segmentation_;
};

/// Collects a region per 8-connected area of one colour, keyed 0, 1, 2, ... in the raster order of their first
/// pixels, into `regions()`. The result is their number.
template <ImageKind Kind>
class regop : public img1op {
public:
    regop() : img1op(Kind) {}
    int32_t exec(const image& picture, const Lrect& area) override;

    const regionset& regions() const { return regions_; }
    regionset& regions() { return regions_; }

private:
    regionset regions_;
};

/// Labels the 4-connected areas of set pixels (above 0) of a grey area into `regions()`, keyed 0, 1, 2, ... in the
/// raster order of their first pixels. The result is their number.
class bwlabelop : public img1op {
public:
    bwlabelop() : img1op(ImageKind::Grey) {}
    int32_t exec(const image& picture, const Lrect& area) override;

    const regionset& regions() const { return regions_; }
    regionset& regions() { return regions_; }

private:
    regionset regions_;
};

/// Measures the mean colour of each region of the configured set on an area of a picture; grey pictures give
/// equal channels. Without a set it gives -1.
template <ImageKind Kind>
class regcolop : public img1op {
public:
    regcolop() : img1op(Kind) {}
    void config(regionset& regions) { regions_ = &regions; }
    int32_t exec(const image& picture, const Lrect& area) override;

private:
    regionset* regions_ = nullptr;
};

/// Copies the source area onto the destination area and fills the regions of the configured set in on top, in the
/// destination's coordinates and only inside its area, as the line operators draw; a grey destination takes the
/// colour's `luminance`. With the destination as its own source it draws on what that holds. Without a set it
/// gives -1.
template <ImageKind Kind>
class regfillop : public img2op {
public:
    regfillop() : img2op(Kind) {}
    /// Every region of the set.
    void config(const pixkit::RegionSet& regions, rgb24 colour) {
        regions_ = &regions;
        key_.reset();
        colour_ = colour;
    }
    /// One region of the set; one that the set does not hold draws nothing.
    void config(const pixkit::RegionSet& regions, int32_t key, rgb24 colour) {
        config(regions, colour);
        key_ = key;
    }
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;

private:
    const pixkit::RegionSet* regions_ = nullptr;
    std::optional<int32_t> key_;
    rgb24 colour_{};
};

using rgbregop = regop<ImageKind::Bgr>;
using bwregop = regop<ImageKind::Grey>;
using rgbregcolop = regcolop<ImageKind::Bgr>;
using bwregcolop = regcolop<ImageKind::Grey>;
using rgbregfillop = regfillop<ImageKind::Bgr>;
using bwregfillop = regfillop<ImageKind::Grey>;

/// Draws the regions of a set as a mask on a grey picture, for a look at them or for counting their pixels: mode
/// `filled` writes 1 into every pixel of every region, over a copy of the source area, so that a multiplication by
/// 255 shows them white.
class bwregdrawop : public bwregfillop {
public:
    static constexpr int32_t filled = 1;

    /// -1, and no change, for a mode other than `filled`.
    int32_t config(const pixkit::RegionSet& regions, int32_t mode) {
        if (mode != filled)
            return -1;
        bwregfillop::config(regions, rgb24{1, 1, 1});
        return 0;
    }
};

} // namespace vorn
