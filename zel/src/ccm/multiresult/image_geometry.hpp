// What a defect's image shows, which process delivers which section of it, and where the defect lies in it.
// The image is as the cameras see the web, which may be a mirror image of the product.
// Never changed once it is made, so that the worker can use the one that a result was taken in with.
#pragma once

#include "zel/src/zel/transform_coordinates.hpp"

#include <map>

namespace zel::ccm::multiresult {

/// The part of `rect` within `bounds`, which may be a mere edge; nothing if they do not even touch.
template <class T>
std::optional<vorn::BasicRect<T>> cut(const vorn::BasicRect<T>& rect, const vorn::BasicRect<T>& bounds) {
    const vorn::BasicRect<T> part{std::max(rect.x0, bounds.x0), std::max(rect.y0, bounds.y0),
                                  std::min(rect.x1, bounds.x1), std::min(rect.y1, bounds.y1)};
    return part.x0 <= part.x1 && part.y0 <= part.y1 ? std::optional(part) : std::nullopt;
}

/// Process name -> rows of iipmbuffer's ImageQry, or of its ImageRes. A row's Id is the defect id.
using SectionsByIpm = std::map<std::string, vorn::Mrcrd>;

/// How the image of one defect is put together.
struct ImagePlan {
    vorn::Drect mImgRect{};    ///< mm: what it shows
    vorn::Dpnt mSectionSize{}; ///< its size at full resolution, in square pixels
    vorn::Mstr mIpmNames{};    ///< who delivers a section, from left to right in the image
};

struct ImageGeometry {
    /// The defect with its border and minimum size, within the format; all zero if it lies outside.
    vorn::Drect expandRect(const vorn::Drect& rect) const;

    /// Adds the sections of `imgRect` to `queries`, sized so that side by side they fit into `imgSize`. Nothing is
    /// enlarged, and a size with a zero side stands for full resolution.
    ImagePlan makeIpmQueryList(int32_t defectId, const vorn::Drect& imgRect, vorn::Lpnt imgSize,
                               SectionsByIpm& queries) const;

    /// The pixels of `rect`, and `margin` more, in an image of `imgSize` that shows `imgRect`; nothing if it is not
    /// there.
    std::optional<vorn::Lrect> computeBndBox(const vorn::Drect& rect, const vorn::Drect& imgRect, vorn::Lpnt imgSize,
                                             int margin) const;

    std::string mName{}; ///< of the component, for the log
    TransformCoordinates mTransform{};
    int mKX = 1;   ///< as in the transform: product x against tool x
    int mXDir = 1; ///< as in the transform: camera columns against tool x
    vorn::Drect mFormatRect{};
    double mBorder = 0;  ///< mm
    double mMinSize = 0; ///< mm
    bool mDrawFrame = false;
};

} // namespace zel::ccm::multiresult
