// Filling, copying and scaling between rectangles of images. Rectangles may reach outside their images: what lies
// outside either one is left out, and the rest lands where it would have landed anyway.
#pragma once

#include "platform/vorn/values/image.hpp"

namespace vorn {

/// Two areas of the same size, each inside its bounds; both are all zeros when nothing is left.
struct FittedAreas {
    Lrect from;
    Lrect to;

    bool empty() const { return from.empty(); }
    bool operator==(const FittedAreas&) const = default;
};

/// Lays `from` on `to`, top left corner on top left corner, and keeps what they share inside both bounds.
FittedAreas area_fit(const Lrect& from, const Lrect& fromBounds, const Lrect& to, const Lrect& toBounds);

/// The bytes of row `y` of `area`, counted from the area's top. The area must lie inside the image.
std::span<const uint8_t> areaRow(const image& picture, const Lrect& area, int32_t y);
std::span<uint8_t> writableAreaRow(image& picture, const Lrect& area, int32_t y);

/// A grey image takes the colour's luminance.
void fillPixels(image& target, const Lrect& area, rgb24 colour);

/// False when the source has pixels of another kind. Source and target may be the same image.
bool copyPixels(const image& source, const Lrect& from, image& target, const Lrect& to);

enum class ScaleQuality {
    Nearest = 0,
    Smooth = 1, ///< averages when it shrinks and interpolates when it enlarges
};

/// Stretches `from` over `to`; otherwise like `copyPixels`.
bool scalePixels(const image& source, const Lrect& from, image& target, const Lrect& to,
                 ScaleQuality quality = ScaleQuality::Smooth);

/// A new image of the part of `source` inside `area`.
image crop(const image& source, const Lrect& area);

/// The same picture as a grey or a colour image.
image convert(const image& source, ImageKind kind);

} // namespace vorn
