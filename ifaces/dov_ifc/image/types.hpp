// What the sheet inspection and its clients exchange and store: the reference of a position and the result of an image.
#pragma once

#include "platform/vorn/regions/regionset.hpp"
#include "platform/vorn/values/record.hpp"

#include <filesystem>
#include <iosfwd>
#include <optional>

/// The tolerances with which two region sets are matched.
struct dovmatchtolerances {
    double minmatch = 0.5;
    double maxdist = 100.0;
    double maxdev = 50.0;
    double maxaq = 2.0;
};

/// The colour regions of a picture, as the register-fluctuation filter learns and compares them. Operations that
/// fail return false; one that needs valid sets changes nothing when a set is not valid.
struct dovfeatures {
    vorn::regionset regions; ///< knows the size of the picture they were taken from
    bool valid = false;      ///< set once the regions were built or loaded
    /// The next build writes its segmentation there as a BMP file, and forgets the path; empty for none.
    std::filesystem::path savePath;

    void clear() {
        regions.clear();
        valid = false;
    }
    void set_savestring(std::filesystem::path path) { savePath = std::move(path); }

    /// Smooths the colour picture (or its area) with a 3 x 3 box, segments it by the graph method with (k, minsize)
    /// and collects the regions with their colours on the smoothed picture. Fails, untouched, for a grey picture.
    bool build(const vorn::image& picture, std::optional<vorn::Lrect> area, double k, int32_t minsize);
    /// Keeps of the reference only the regions that `fresh` has again; an invalid reference becomes a copy of it.
    bool build_reference(const dovfeatures& fresh, const dovmatchtolerances& tolerances);
    /// A grey image, of the larger of the two sets' sizes, set where the regions of `a` sweep when moved onto their
    /// partners in `b`, the centre shift rounded to whole pixels.
    static bool find_uncertainties(const dovfeatures& a, const dovfeatures& b, vorn::image& out,
                                   const dovmatchtolerances& tolerances);
    /// A grey image of `b`'s size, set in the regions of `b` whose partner's colour deviates by more than
    /// trunc(15 - coldev / 10), in those added in `b`, and in those of `a` removed from it.
    static bool compare(const dovfeatures& a, const dovfeatures& b, double coldev, vorn::image& out,
                        const dovmatchtolerances& tolerances);
    /// Draws each region's major axis into a colour picture in the bytes 190, 0, 255.
    bool draw(vorn::image& picture) const;

    /// One line: whether the set is valid, the size of its picture and how many regions it has.
    void output(std::ostream& out) const;
    /// That line, then one per region: its key, area, centre and colour.
    void list_output(std::ostream& out) const;

    /// A set that is not valid saves no rows; `KeyId` is the caller's to fill.
    void to_mrcrd(vorn::Mrcrd& segments, vorn::Mrcrd& features) const;
    /// Valid once loaded; false, and no change, when a list cannot be read.
    bool from_mrcrd(const vorn::Mrcrd& segments, const vorn::Mrcrd& features);

    bool operator==(const dovfeatures& other) const {
        return valid == other.valid && regions == other.regions && regions.imageSize() == other.regions.imageSize();
    }
};

/// The inspection reference of one camera position.
struct dovreference {
    int16_t CorChn = 0; ///< correlation state, set by the inspection engine
    vorn::image CorImg; ///< correlation template
    vorn::Lpnt CorPos;  ///< of the template in the reference; (0, 0) or less until it is found
    vorn::image RefMax;
    vorn::image RefMin;
    vorn::image RefMaster;
    dovfeatures features;
    double RefLuminance = -1.0; ///< negative until measured
    int32_t RefActSize = 0;     ///< images learnt so far
    int32_t RefSize = 5;        ///< images to learn
    uint32_t Timestamp = 0;     ///< s

    void clear() { *this = {}; }

    /// Makes `record` one row and fills the columns named like the members. False when one of them is missing.
    bool to_mrcrd(vorn::Mrcrd& record) const;
    /// Reads the first row, in which only "RefMaster" may be missing. A failure leaves the reference partly filled.
    bool from_mrcrd(const vorn::Mrcrd& record);
    /// With the region features in their segment and feature lists, whose `KeyId` the caller fills.
    bool to_mrcrd(vorn::Mrcrd& record, vorn::Mrcrd& segments, vorn::Mrcrd& featureRows) const;
    bool from_mrcrd(const vorn::Mrcrd& record, const vorn::Mrcrd& segments, const vorn::Mrcrd& featureRows);

    bool operator==(const dovreference&) const = default;
};

/// The result of one inspected image.
struct dovresultmeasure {
    static constexpr vorn::Dpnt noCorrelation{-5000.0, -5000.0};

    int16_t Mode = 0;
    vorn::Drect SheetRect;
    int32_t PosId = -1;
    vorn::Str SrcKey;
    vorn::Dpnt Correlation = noCorrelation;
    double CorrQuality = 0.0;
    double LuminanceQuot = -1.0;
    vorn::image LabelImg;  ///< grey; not 0 where the image deviates
    vorn::image ErrorImg;  ///< the inspected colour image
    double Rating = -1.0;  ///< 0 to 1, where 1 is flawless; negative until rated
    int32_t Timestamp = 0; ///< s

    void clear() { *this = {}; }
    bool operator==(const dovresultmeasure&) const = default;
};
