// The shape of a region, computed from its runs. These are in raster order, and those of one row do not touch.
#pragma once

#include "platform/pixkit/run.hpp"

#include <boost/gil/point.hpp>

#include <span>

namespace pixkit {

/// In pixels: (x2, y2) lies one past the last column and row.
struct Box {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }
    bool operator==(const Box&) const = default;
};

struct GeometricFeature {
    uint32_t area = 0;
    boost::gil::point<double> center{0, 0}; ///< pixel centres lie at halves
    Box bbox{-1, -1, 1, 1};
    double fillfactor = 0; ///< the share of the bounding box that the region covers
};

/// Central moments, as sums over the pixels.
struct MomentFeature {
    double m11 = 0;
    double m20 = 0; ///< along the rows' numbers
    double m02 = 0; ///< along the columns' numbers
    double ia = 0;  ///< about the principal axes
    double ib = 0;
};

/// The ellipse with the region's moments.
struct EllipseFeature {
    boost::gil::point<double> center{0, 0};
    double ra = 0;
    double rb = 0;
    double phi = 0; ///< rad
    double anisometry = 0;
    double bulkiness = 0;
    double structure_factor = 0;
};

/// The outline's steps, counted over all windows of 2 x 2 pixels.
struct ContourFeature {
    double contlength = 0;
    double circularity = 0; ///< not computed
    double compactness = 0;
    double convexity = 0; ///< not computed
    uint32_t contHori = 0;
    uint32_t contVert = 0;
    uint32_t contDiag = 0;
};

using Runs = std::span<const Run>;

GeometricFeature geometryOf(Runs runs);
MomentFeature momentsOf(Runs runs, const GeometricFeature& geometry);
EllipseFeature ellipseOf(const GeometricFeature& geometry, const MomentFeature& moments);
ContourFeature contourOf(Runs runs, const GeometricFeature& geometry);

} // namespace pixkit
