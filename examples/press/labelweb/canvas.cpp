/*
 * Paints boxes, discs and text given in sheet units onto a BGR view. Shapes go through one routine
 * that scales the box to pixels, works out how much of a pixel the shape covers and mixes the
 * paint's colour into the ground by that share; a box and a colour shift differ in the paint they
 * hand it. The plate in use moves and thins boxes and text before scaling, so it must be set
 * before the painting it is meant for.
 */
#include "examples/press/labelweb/canvas.hpp"

#include "platform/pixkit/text/font.hpp"

namespace labelweb {
namespace {

pixkit::bgr8_pixel_t toPixel(Colour colour) {
    // Clamping before the cast lets a shifted colour stop at 0 or 255 instead of wrapping; the 0.5
    // rounds, so 127.6 becomes 128.
    const auto byte = [](double value) { return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0) + 0.5); };
    return {byte(colour.blue), byte(colour.green), byte(colour.red)};
}

Colour toColour(pixkit::bgr8_pixel_t pixel) {
    return {double(pixel[2]), double(pixel[1]), double(pixel[0])};
}

/// How far a point lies outside a box with round corners; negative inside.
double distance(const Box& box, double radius, double x, double y) {
    // Both are measured from the box shrunk by the radius. For a box from 0 to 10 with radius 2,
    // the point (9, 9) gives 1 and 1, so hypot 1.41 less 2 is -0.59: just inside the round corner.
    const double across = std::max(box.x + radius - x, x - box.right() + radius);
    const double along = std::max(box.y + radius - y, y - box.bottom() + radius);
    return (across > 0 && along > 0 ? std::hypot(across, along) : std::max(across, along)) - radius;
}

} // namespace

Colour mix(Colour from, Colour to, double share) {
    const auto between = [=](double a, double b) { return a + (b - a) * share; };
    return {between(from.red, to.red), between(from.green, to.green), between(from.blue, to.blue)};
}

Box around(double centreX, double centreY, double radius) {
    return Box{centreX, centreY, 0, 0}.grown(radius);
}

Canvas::Canvas(const pixkit::bgr8_view_t& pixels)
    : mPixels(pixels),
      mScaleX(pixels.width() / sheetWidth),
      mScaleY(pixels.height() / sheetHeight),
      mScale(std::min(mScaleX, mScaleY)) {}

Box Canvas::toPixels(const Box& box) const {
    return {box.x * mScaleX, box.y * mScaleY, box.width * mScaleX, box.height * mScaleY};
}

/// `paint` gets the colour that is there and the height within the box, from 0 to 1, and returns the new colour.
template <class Paint>
void Canvas::cover(const Box& box, double cornerRadius, Paint paint) {
    const Box area = toPixels(box);
    const double right = std::min<double>(area.right(), mPixels.width());
    const double bottom = std::min<double>(area.bottom(), mPixels.height());
    for (int y = std::max(0, int(area.y)); y < bottom; ++y) {
        const double depth = (y + 0.5 - area.y) / area.height;
        for (int x = std::max(0, int(area.x)); x < right; ++x) {
            // Taken at the pixel's centre: on the edge it is 0.5, half a pixel inside 1, half a
            // pixel outside 0.
            const double coverage = std::clamp(0.5 - distance(area, cornerRadius * mScale, x + 0.5, y + 0.5), 0.0, 1.0);
            const Colour ground = toColour(mPixels(x, y));
            mPixels(x, y) = toPixel(mix(ground, paint(ground, depth), coverage));
        }
    }
}

void Canvas::box(const Box& box, const Ink& ink, double cornerRadius) {
    const Colour top = printed(ink.top), bottom = printed(ink.bottom);
    cover(printed(box), cornerRadius, [&](Colour, double depth) { return mix(top, bottom, depth); });
}

void Canvas::shiftColour(const Box& box, Colour change) {
    cover(box, 0, [&](Colour ground, double) {
        return Colour{ground.red + change.red, ground.green + change.green, ground.blue + change.blue};
    });
}

void Canvas::text(pixkit::Font& font, double size, Colour colour, Align align, double x, double baseLine,
                  std::string_view text) {
    const std::vector<pixkit::Glyph> glyphs = font.render(text, std::lround(size * mScale));
    int width = 0;
    for (const pixkit::Glyph& glyph : glyphs)
        width += glyph.kerning + glyph.advance;

    // Letters stand on whole pixels: a plate's move reaches them rounded.
    x += mPlate.moveX;
    baseLine += mPlate.moveY;
    // The pen starts at the text's left end: centred on pixel 100, a text 30 wide starts at 85.
    int pen = std::lround(x * mScaleX) - (align == Align::Left ? 0 : align == Align::Centre ? width / 2 : width);
    for (const pixkit::Glyph& glyph : glyphs) {
        pen += glyph.kerning;
        draw_glyph(glyph, mPixels, pen + glyph.left, std::lround(baseLine * mScaleY) - glyph.top,
                   toPixel(printed(colour)));
        pen += glyph.advance;
    }
}

} // namespace labelweb
