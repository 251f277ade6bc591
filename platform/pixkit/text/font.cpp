/*
 * Opens a typeface through FreeType, renders the bytes of a text into glyphs and blends glyphs
 * into an image. For each text, render sets the pixel size on the shared face, then loads the
 * glyphs one by one and kerns each against the one before. The face has a single glyph slot that
 * each load overwrites, so renderGlyph copies the coverage out before the next load.
 */
#include "platform/pixkit/text/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace pixkit {
namespace {

/// From FreeType's 26.6 fixed point, rounded down.
int wholePixels(FT_Pos value) {
    // A pixel has 64 units: 100 gives 1, and -100 gives -2, not -1.
    return static_cast<int>(value >> 6);
}

// Index 0 is FreeType's missing glyph and also what render starts with, so neither the first glyph
// nor one next to a missing character is kerned.
int kerning(FT_Face face, FT_UInt previous, FT_UInt current) {
    FT_Vector distance{};
    if (FT_HAS_KERNING(face) && previous != 0 && current != 0)
        FT_Get_Kerning(face, previous, current, FT_KERNING_DEFAULT, &distance);
    return wholePixels(distance.x);
}

Glyph renderGlyph(FT_Face face, FT_UInt index) {
    const FT_GlyphSlot slot = face->glyph;
    // A glyph that fails to load or render becomes an empty one with no advance, which keeps one
    // glyph per byte.
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return {};
    Glyph glyph{.left = wholePixels(slot->metrics.horiBearingX),
                .top = wholePixels(slot->metrics.horiBearingY),
                .advance = wholePixels(slot->advance.x)};
    const FT_Bitmap& bitmap = slot->bitmap;
    // Blanks such as the space leave here with their advance but without coverage.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0)
        return glyph;
    glyph.width = bitmap.width;
    glyph.height = bitmap.rows;
    // Rows in the bitmap lie pitch bytes apart, which may exceed the width; the copy packs them,
    // as draw_glyph expects.
    for (int y = 0; y < glyph.height; ++y)
        std::copy_n(bitmap.buffer + y * bitmap.pitch, glyph.width, std::back_inserter(glyph.coverage));
    return glyph;
}

} // namespace

Font::Font(std::initializer_list<std::filesystem::path> candidates) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    mLibrary.reset(library, FT_Done_FreeType);
    for (const std::filesystem::path& file : candidates) {
        if (FT_Face face = nullptr; FT_New_Face(library, file.c_str(), 0, &face) == 0) {
            // The face must go before the library that made it. Members are destroyed in reverse
            // order of declaration, and mFace is declared after mLibrary.
            mFace.reset(face, FT_Done_Face);
            return;
        }
    }
}

std::vector<Glyph> Font::render(std::string_view text, int pixelHeight) {
    std::vector<Glyph> glyphs;
    // A width of 0 tells FreeType to use the height for both.
    if (!mFace || FT_Set_Pixel_Sizes(mFace.get(), 0, pixelHeight) != 0)
        return glyphs;
    FT_UInt previous = 0;
    // Unsigned, so that bytes from 128 up do not turn into negative character codes. Each byte is
    // looked up by itself; UTF-8 sequences are not decoded.
    for (const unsigned char character : text) {
        const FT_UInt index = FT_Get_Char_Index(mFace.get(), character);
        glyphs.push_back(renderGlyph(mFace.get(), index));
        glyphs.back().kerning = kerning(mFace.get(), previous, index);
        previous = index;
    }
    return glyphs;
}

void draw_glyph(const Glyph& glyph, const bgr8_view_t& target, int x, int y, bgr8_pixel_t colour) {
    const int width = std::min<int>(glyph.width, target.width() - x);
    const int height = std::min<int>(glyph.height, target.height() - y);
    // Rows and columns are the glyph's own. With x = -1, a glyph 3 wide and a target 1 wide, only
    // column 1 is painted, at target column 0.
    for (int row = std::max(0, -y); row < height; ++row) {
        for (int column = std::max(0, -x); column < width; ++column) {
            const int share = glyph.coverage[row * glyph.width + column];
            bgr8_pixel_t& pixel = target(x + column, y + row);
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = (pixel[channel] * (255 - share) + colour[channel] * share) / 255;
        }
    }
}

} // namespace pixkit
