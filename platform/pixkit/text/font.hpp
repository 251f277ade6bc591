// Turns text into anti-aliased glyphs, through FreeType, and paints them. Placing them is the caller's matter.
#pragma once

#include "platform/pixkit/image.hpp"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace pixkit {

/// The fonts that packages.txt installs.
inline constexpr const char* sansFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* boldSansFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
/// With the widths of the common office sans font, for text laid out for that one.
inline constexpr const char* officeSansFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

/// All measures are whole pixels.
struct Glyph {
    std::vector<uint8_t> coverage; ///< row after row; empty for a blank
    int width = 0;
    int height = 0;
    int kerning = 0; ///< moves the pen before the glyph
    int left = 0;    ///< from the pen to the first column
    int top = 0;     ///< from the first row down to the base line
    int advance = 0; ///< moves the pen after the glyph
};

/// One scalable typeface, for one thread at a time.
class Font {
public:
    /// Opens the first of the files that holds a font. If none does, every text has no glyphs.
    Font(std::initializer_list<std::filesystem::path> candidates);
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool isOpen() const { return mFace != nullptr; }
    /// One glyph for each byte of the text.
    std::vector<Glyph> render(std::string_view text, int pixelHeight);

private:
    std::shared_ptr<FT_LibraryRec_> mLibrary;
    std::shared_ptr<FT_FaceRec_> mFace;
};

/// Blends `colour` into `target` by the glyph's coverage, whose top-left corner lies at (x, y). Clips to the target.
void draw_glyph(const Glyph& glyph, const bgr8_view_t& target, int x, int y, bgr8_pixel_t colour);

} // namespace pixkit
