// Paints anti-aliased shapes and text on one print repeat. Positions are in units of a sheet of 1440 x 760, which is
// stretched to the image; a unit is 0.22 mm, a pixel of the line's cameras, so that at the sheet's own size a picture
// shows the print at the line's resolution.
#pragma once

#include "platform/pixkit/image.hpp"

#include <string_view>

namespace pixkit {
class Font;
}

namespace labelweb {

inline constexpr double sheetWidth = 1440;
inline constexpr double sheetHeight = 760;
inline constexpr double mmPerUnit = 0.22;

struct Colour {
    double red, green, blue;
};

/// `share` 0 gives `from`, 1 gives `to`.
Colour mix(Colour from, Colour to, double share);

/// A solid colour, or a gradient along the web.
struct Ink {
    Ink(Colour solid) : top(solid), bottom(solid) {}
    Ink(Colour from, Colour to) : top(from), bottom(to) {}

    Colour top, bottom;
};

struct Box {
    double x, y, width, height;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    double centreX() const { return x + width / 2; }
    Box grown(double margin) const { return {x - margin, y - margin, width + 2 * margin, height + 2 * margin}; }
};

/// The square around a disc.
Box around(double centreX, double centreY, double radius);

/// How a print unit's plate prints what is painted with it: moved on the sheet, its ink thinned toward the paper.
struct Plate {
    double moveX = 0, moveY = 0; ///< sheet units, to the right and down the web
    Colour paper{255, 255, 255};
    double thinning = 0; ///< 0 prints the ink as it is, 1 leaves the paper
};

class Canvas {
public:
    enum class Align { Left, Centre, Right };

    explicit Canvas(const pixkit::bgr8_view_t& pixels);

    /// Shapes and text from now on, but not `shiftColour`, print through this plate.
    void usePlate(const Plate& plate) { mPlate = plate; }

    void box(const Box& box, const Ink& ink, double cornerRadius = 0);
    /// A circle, if the box is square.
    void disc(const Box& box, const Ink& ink) { this->box(box, ink, std::min(box.width, box.height) / 2); }
    void text(pixkit::Font& font, double size, Colour colour, Align align, double x, double baseLine,
              std::string_view text);
    /// Adds `change` to what is printed there.
    void shiftColour(const Box& box, Colour change);

    Box toPixels(const Box& box) const;

private:
    template <class Paint>
    void cover(const Box& box, double cornerRadius, Paint paint);
    Box printed(const Box& box) const { return {box.x + mPlate.moveX, box.y + mPlate.moveY, box.width, box.height}; }
    Colour printed(Colour ink) const { return mix(ink, mPlate.paper, mPlate.thinning); }

    pixkit::bgr8_view_t mPixels;
    double mScaleX, mScaleY;
    double mScale; ///< for what keeps its shape: corners and letters
    Plate mPlate;
};

} // namespace labelweb
