// Draws EAN/UPC symbols for the tests: the module widths of a symbol, its element widths at a module size, and a grey
// image with the symbol standing or lying across it.
#pragma once

#include "plugins/barcode_plugin/decode/decoders.hpp"
#include "plugins/barcode_plugin/find/imageview.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace barcode {

/// Module counts, a space first: quiet zone, start guard, characters, centre guard, characters, end guard, quiet zone.
/// `text` holds every digit of the symbol: 13 (EAN-13), 12 (UPC-A), 8 (EAN-8) or 8 (UPC-E, number system 0 or 1
/// first, the check digit last).
std::vector<int> symbolModules(Symbology type, const std::string& text, int leftQuiet = -1, int rightQuiet = -1);
/// `digits` with the check digit appended: 12 digits of EAN-13, 11 of UPC-A, 7 of EAN-8 or of UPC-E.
std::string withCheckDigit(Symbology type, const std::string& digits);
/// The element widths at `module` units per module.
std::vector<float> symbolWidths(Symbology type, const std::string& text, float module, int leftQuiet = -1,
                                int rightQuiet = -1);

/// A grey picture, row after row.
struct GreyPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
};

struct SymbolDrawing {
    Symbology type = Symbology::Ean13;
    std::string text;
    int module = 3; ///< pixels
    int leftQuiet = -1, rightQuiet = -1;
    int height = 300;             ///< bar height, pixels
    uint8_t bar = 0, space = 255; ///< the quiet zones are drawn in `space`, the rest of the picture in `paper`
    uint8_t paper = 255;
    bool lying = false;  ///< bars along the rows, the symbol read down a column
    bool fenced = false; ///< a dark bar of two modules just outside each quiet zone, so that they end there
};

/// A picture `width` × `height` with the symbol centred.
GreyPicture drawSymbol(const SymbolDrawing& d, int width = 1280, int height = 1024);
/// The picture turned by 180°.
GreyPicture turned(const GreyPicture& p);
/// A view of a picture as the finder and the grading read it.
ImageView viewOf(const GreyPicture& p);

} // namespace barcode
