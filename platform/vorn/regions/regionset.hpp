// The framework's region sets: keyed regions of one picture held as runs, with their mean colours, as the image
// layer keeps them, and what the framework adds: pictures as images, and the two record lists in which a set is
// stored, one row per run and one row per region.
#pragma once

#include "platform/pixkit/region_match.hpp"
#include "platform/vorn/values/record.hpp"

namespace vorn {

using pixkit::Region;
using pixkit::Run;

/// Keys are int32. Regions may reach beyond the picture's size; what they hold there is kept and never drawn.
class regionset : public pixkit::RegionSet {
public:
    // The columns of the two record lists. `KeyId` is the caller's: save writes 0 there and load ignores it.
    static constexpr Field<int32_t> KeyId{"KeyId"};
    static constexpr Field<int32_t> Key{"Key"};
    static constexpr Field<int32_t> Row{"Row"};
    static constexpr Field<int32_t> First{"First"};
    static constexpr Field<int32_t> Last{"Last"};
    static constexpr Field<int32_t> Area{"Area"};
    static constexpr Field<Dpnt> Center{"Center"};
    static constexpr Field<rgb24> Color{"Color"};
    static constexpr Field<Lpnt> ImageSize{"ImageSize"};

    /// KeyId, Key, Row, First, Last: a row per run, in key order and then raster order.
    static Rcrddscr segmentsDescriptor();
    /// KeyId, Key, Area, Center, Color, ImageSize: a row per region, in key order.
    static Rcrddscr featuresDescriptor();

    regionset() = default;
    regionset(int32_t width, int32_t height) : RegionSet(width, height) {}
    explicit regionset(pixkit::RegionSet set) : RegionSet(std::move(set)) {}

    Lpnt imageSize() const { return {width(), height()}; }

    /// Redefines both lists and fills them. A set without regions leaves both empty, and so loses its size.
    void save(Mrcrd& segments, Mrcrd& features) const;
    /// Replaces the set by the one the lists hold; false, and no change, when a column is missing or of another type,
    /// a run ends before it starts, or two rows name different image sizes. Area and centre are computed anew.
    bool load(const Mrcrd& segments, const Mrcrd& features);

    /// Sets each region's colour to its mean over `area` of the picture (the whole picture when absent), region
    /// coordinates counting from the area's corner; see pixkit::RegionSet::measureColours.
    void measureColours(const image& picture, std::optional<Lrect> area = {});
    /// Writes `colour` into the pixels of the regions inside the picture.
    void fill(image& picture, rgb24 colour) const;
    /// A grey picture of the set's size, `value` inside the regions and 0 elsewhere.
    image mask(uint8_t value = 255) const;
};

/// The colour of a region as the framework's colour.
inline rgb24 colourOf(const pixkit::KeyedRegion& entry) {
    return {entry.colour[0], entry.colour[1], entry.colour[2]};
}

inline pixkit::bgr8_pixel_t pixelOf(rgb24 colour) {
    return {colour.blue, colour.green, colour.red};
}

/// The pairing of two region sets under four tolerances, with the lists of pairs, added and removed regions.
class regmatchset {
public:
    regmatchset() = default;
    explicit regmatchset(const pixkit::MatchTolerances& tolerances) : tolerances_(tolerances) {}
    regmatchset(double minmatch, double maxdist, double maxdev, double maxaq)
        : tolerances_{minmatch, maxdist, maxdev, maxaq} {}

    const pixkit::MatchTolerances& tolerances() const { return tolerances_; }

    /// Pairs `a`, the reference, with `b` and returns the number of pairs.
    size_t match(const pixkit::RegionSet& a, const pixkit::RegionSet& b);

    const std::vector<pixkit::RegionPair>& pairs() const { return result_.pairs; }
    /// Keys of `b` without a partner.
    const std::vector<int32_t>& added() const { return result_.added; }
    /// Keys of `a` without a partner.
    const std::vector<int32_t>& removed() const { return result_.removed; }
    size_t count() const { return result_.count(); }

private:
    pixkit::MatchTolerances tolerances_;
    pixkit::RegionMatch result_;
};

} // namespace vorn
