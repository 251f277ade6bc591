// What the alignment tells the readers about one format.
#pragma once

#include "platform/pixkit/image.hpp"

namespace zel {

struct FormatInfo {
    enum quality_ : int32_t {
        QualityNone = 0, ///< skipped: announced, but it has no image and nobody holds it
        QualityLow = 1,
        QualityGood = 2,
    };

    uint32_t formatId = 0;
    bool lrnEnable = false;
    bool ispEnable = false;
    double algQuality = 0;
    boost::gil::rgb32f_pixel_t meanColour{0.0f, 0.0f, 0.0f};
    quality_ quality = QualityNone;

    bool hasImage() const { return quality != QualityNone; }
};

} // namespace zel
