// Keyed regions of one image, each with the mean colour of the pixels it covers, and the operations on regions as
// pixel sets: shifting, exclusive-or and overlap. The framework's region sets, segmentation and matching stand on it.
#pragma once

#include "platform/pixkit/plane.hpp"
#include "platform/pixkit/region.hpp"

#include <iosfwd>
#include <map>

namespace pixkit {

struct KeyedRegion {
    Region region;
    bgr8_pixel_t colour{0, 0, 0};
};

/// The equivalent ellipse of a region. `angle` (rad) is that of the major axis in image coordinates, rows
/// counting down, so that centre + a (cos angle, sin angle) lies on that axis.
struct Ellipse {
    boost::gil::point<double> center{0, 0};
    double a = 0; ///< half axes, a >= b
    double b = 0;
    double angle = 0;
};

class RegionSet {
public:
    using Regions = std::map<int32_t, KeyedRegion>;

    RegionSet() = default;
    RegionSet(int width, int height) : mWidth(width), mHeight(height) {}

    /// The size of the image that the regions were taken from.
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    void setSize(int width, int height) { mWidth = width, mHeight = height; }

    /// In key order.
    const Regions& regions() const { return mRegions; }
    std::size_t size() const { return mRegions.size(); }
    bool empty() const { return mRegions.empty(); }
    const KeyedRegion* find(int32_t key) const;
    KeyedRegion* find(int32_t key);
    /// Replaces what the key held.
    KeyedRegion& insert(int32_t key, Region region, bgr8_pixel_t colour = {0, 0, 0});
    /// False when there was no such key.
    bool erase(int32_t key) { return mRegions.erase(key) > 0; }
    /// No regions and no size.
    void clear() { *this = {}; }

    /// Sets each region's colour to the mean of each channel under it, rounded half up; a grey plane gives equal
    /// channels. Pixels outside the plane do not count, and a region without any pixel inside it becomes black.
    void measureColours(ConstPlane image);
    /// Writes `value` into every channel of every pixel of the regions that lies inside the plane.
    void fill(Plane image, std::uint8_t value) const;
    void fill(Plane image, bgr8_pixel_t colour) const;

    /// The same size, keys, runs and colours.
    bool operator==(const RegionSet& other) const;

private:
    Regions mRegions;
    int mWidth = 0;
    int mHeight = 0;
};

/// The pixels of `region` moved by (dx, dy).
Region shifted(const Region& region, int dx, int dy);
/// The pixels that lie in exactly one of the two.
Region exclusiveOr(const Region& a, const Region& b);
/// The number of pixels that `a` and `b` moved by (dx, dy) share.
std::uint32_t overlapArea(const Region& a, const Region& b, int dx = 0, int dy = 0);
Ellipse ellipseOf(const Region& region);

/// Paints the pixels of `region` that lie inside the plane, `colour` giving the bytes of each pixel in memory
/// order; a grey plane takes the first.
void paint(const Region& region, Plane image, bgr8_pixel_t colour);

/// One line per region: key, area, centre, bounding box, colour.
void output(std::ostream& out, const RegionSet& set);
/// The same, each region followed by its runs.
void list_output(std::ostream& out, const RegionSet& set);

} // namespace pixkit
