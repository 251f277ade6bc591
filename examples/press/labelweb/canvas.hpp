// Paints anti-aliased shapes and text on one print repeat. Positions are in units of a sheet of 1000 x 700, which is
// stretched to the image.
#pragma once

#include "platform/pixkit/image.hpp"

#include <string_view>

namespace pixkit {
class Font;
}

namespace labelweb {

inline constexpr double sheetWidth = 1000;
inline constexpr double sheetHeight = 700;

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

class Canvas {
public:
    enum class Align { Left, Centre, Right };

    explicit Canvas(const pixkit::bgr8_view_t& pixels);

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

    pixkit::bgr8_view_t mPixels;
    double mScaleX, mScaleY;
    double mScale; ///< for what keeps its shape: corners and letters
};

} // namespace labelweb
