// The pixels of one region, not necessarily connected, held as runs, with features that are computed when first
// asked for. The cache makes even the constant operations unsafe for two threads at once.
#pragma once

#include "platform/pixkit/region_features.hpp"

#include <optional>
#include <vector>

namespace pixkit {

struct EllipseFit {
    double x, y, ra, rb, phi;
};

class Region {
public:
    using Segments = std::vector<Run>;

    Region() = default;
    /// The runs must be in raster order, and those of one row must not touch.
    explicit Region(Segments runs) : segments(std::move(runs)) {}

    /// In raster order; those of one row do not touch.
    const Segments& getSegments() const { return segments; }
    bool empty() const { return segments.empty(); }
    /// Joins the segment with those it touches. False when the region held all of it already.
    bool addSegment(const Run& segment);
    /// Cuts the segment's pixels out. False when the region held none of them.
    bool removeSegment(const Run& segment);
    bool findSegment(const Run& segment, Segments::const_iterator& found) const;
    /// Whether the region holds all of the segment.
    bool isInside(const Run& segment) const;
    bool getBeginRunlength(Segments::const_iterator& at) const { return (at = segments.begin()) != segments.end(); }
    bool getNextRunlength(Segments::const_iterator& at) const { return ++at != segments.end(); }

    const GeometricFeature& calcGeometric() const;
    const MomentFeature& calcMoments() const;
    const EllipseFeature& calcEllipse() const;
    /// Throws std::length_error for a region without segments.
    const ContourFeature& calcContour() const;
    void calcFeatures() const;
    void resetFeatures() { cache = {}; }

    uint32_t getArea() const { return calcGeometric().area; }
    boost::gil::point<double> getCenter() const { return calcGeometric().center; }
    Box getBbox() const { return calcGeometric().bbox; }
    double getFillfactor() const { return calcGeometric().fillfactor; }
    double getM11() const { return calcMoments().m11; }
    double getM20() const { return calcMoments().m20; }
    double getM02() const { return calcMoments().m02; }
    double getIa() const { return calcMoments().ia; }
    double getIb() const { return calcMoments().ib; }
    EllipseFit getEllipse_fit() const;
    double getAnisometry() const { return calcEllipse().anisometry; }
    double getBulkiness() const { return calcEllipse().bulkiness; }
    double getStructure_factor() const { return calcEllipse().structure_factor; }
    double getContlength() const { return calcContour().contlength; }
    uint32_t getContHori() const { return calcContour().contHori; }
    uint32_t getContVert() const { return calcContour().contVert; }
    uint32_t getContDiag() const { return calcContour().contDiag; }
    double getCircularity() const { return calcContour().circularity; }
    double getCompactness() const { return calcContour().compactness; }
    double getConvexity() const { return calcContour().convexity; }

    /// The same pixels; the cached features are not compared.
    bool samePixels(const Region& other) const { return segments == other.segments; }

private:
    struct Cache {
        std::optional<GeometricFeature> geometric;
        std::optional<MomentFeature> moments;
        std::optional<EllipseFeature> ellipse;
        std::optional<ContourFeature> contour;
    };

    Segments segments;
    mutable Cache cache;
};

} // namespace pixkit
