// One query for a reference or sensitivity image: which process is asked for which part of the section, and the
// picture that their answers add up to.
#pragma once

#include "zel/src/zel/transform_coordinates.hpp"

namespace zel::ccm::multiinspection {

class ImageQuery {
public:
    struct Part {
        std::string ipm;
        vorn::Drect rect; ///< product coordinates
        vorn::Lpnt size;  ///< pixels
    };

    /// The picture has square pixels, fits into `maxSize` if that is positive, and is never finer than the cameras'.
    /// Throws if it would be too large for an image.
    ImageQuery(const TransformCoordinates& layout, const vorn::Drect& section, const vorn::Lpnt& maxSize);

    const vorn::Drect& section() const { return mSection; }
    /// None if nothing of the section would be seen.
    const std::vector<Part>& parts() const { return mParts; }
    /// Black where nothing has been placed; empty without parts.
    const vorn::image& image() const { return mImage; }

    /// Copies a process's picture, at its own size, to where that process's part begins. Returns the area it has
    /// covered there, before clipping.
    vorn::Lrect place(const Part& part, const vorn::image& picture);

private:
    vorn::Drect mSection;
    std::vector<Part> mParts;
    vorn::image mImage;
};

} // namespace zel::ccm::multiinspection
