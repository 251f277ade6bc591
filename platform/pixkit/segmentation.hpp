// Splits pictures into regions: by graph segmentation, which joins pixels of similar colour, and by collecting the
// connected areas of equal pixels.
#pragma once

#include "platform/pixkit/region_set.hpp"

#include <span>
#include <vector>

namespace pixkit {

/// The graph segmentation of Felzenszwalb and Huttenlocher. The graph joins each pixel to its 8 neighbours, an
/// edge weighing the Euclidean distance of the two colours; edges are taken lightest first, and one joins two
/// components when it weighs no more than each one's largest inner edge plus k / its size. Components smaller than
/// `minSize` are then joined along their lightest edge. The buffers stay for the next picture.
class GraphSegmentation {
public:
    /// Segments a colour plane and returns the number of components, numbered in the raster order of their first
    /// pixels. Throws std::invalid_argument for a plane of another number of channels, and std::length_error for
    /// one of 2^30 pixels or more.
    std::size_t run(ConstPlane colour, double k, int minSize);

    /// The component of each pixel of the last picture, row by row.
    std::span<const std::uint32_t> labels() const { return mLabels; }

    /// Paints each component of the last picture in a colour of its own into a colour plane of its size.
    void paint(Plane destination) const;

    /// The colour in which `paint` shows component `label`; distinct for the first 2^24 labels.
    static bgr8_pixel_t colourOf(std::uint32_t label);

private:
    void sortEdges(ConstPlane colour);
    std::uint32_t rootOf(std::uint32_t node);
    std::uint32_t join(std::uint32_t a, std::uint32_t b);

    int mWidth = 0;
    int mHeight = 0;
    std::vector<std::uint32_t> mEdges;      ///< pixel index * 4 + direction, lightest first
    std::vector<std::uint32_t> mBucketEnds; ///< per squared weight, the end of its edges in mEdges
    std::vector<std::uint32_t> mParents;
    std::vector<std::uint32_t> mSizes;
    std::vector<float> mThresholds;
    std::vector<std::uint32_t> mLabels;
};

enum class Connectivity { Four, Eight };

enum class Selection {
    EveryValue, ///< each area of equal pixels is a region
    SetPixels,  ///< pixels with any channel above 0 are alike, and only they make regions
};

/// The connected areas of a grey or colour plane as regions keyed 0, 1, 2, ... in the raster order of their first
/// pixels, with the plane's size and black colours.
RegionSet collectRegions(ConstPlane image, Connectivity connectivity, Selection selection);

} // namespace pixkit
