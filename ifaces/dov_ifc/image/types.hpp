// What the sheet inspection and its clients exchange and store: the reference of a position and the result of an image.
#pragma once

#include "platform/vorn/values/record.hpp"

/// The region features learnt from reference images.
struct dovfeatures {
    vorn::Lpnt imageSize; ///< of the image from which the regions were taken
    bool valid = false;   ///< set once the regions were built or loaded

    void clear() { *this = {}; }
    bool operator==(const dovfeatures&) const = default;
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
