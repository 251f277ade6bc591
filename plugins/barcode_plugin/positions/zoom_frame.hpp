// Where the position store puts the camera so that a found barcode fills the picture: the field of view at the zoom
// where the grading works best, the symbol's offset from the picture's centre, and the camera rectangle that frames
// the symbol with a margin on each side and keeps the view's aspect ratio. Millimetres throughout, but for the
// symbol's area, which is in pixels of the picture it was found in.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <optional>
#include <string_view>

namespace barcode {

/// mm² that one pixel covers at the zoom where the grading works best.
inline constexpr double bestPixelArea = 0.0020268299163899908;

/// The share of the symbol's width (height) added on each side: 0.28 for "ean13" and "upca", 0.38 for "ean8",
/// 0.5 for anything else.
double zoomMargin(std::string_view barcodeId);

/// The zoom at which one pixel covers `bestPixelArea`, and the field of view there.
struct BestView {
    double zoom = 1.0;
    double width = 1.0;  ///< mm
    double height = 1.0; ///< mm
};
/// From the field of view at zoom 1 (mm) and the chip (pixels); both must be positive.
BestView bestView(vorn::Dpnt view, vorn::Dpnt chip);

/// What is known of the found symbol and the camera.
struct SymbolFrame {
    vorn::Lrect area;               ///< the symbol's start and end point, pixels
    vorn::Dpnt resolution;          ///< pixels per mm along x and y
    std::optional<vorn::Dpnt> chip; ///< of the camera the picture came from; none when it is not known
    vorn::Dpnt view;                ///< field of view at zoom 1, mm
    BestView best;
    double margin = 0.5;
    double zoomOffsX = 0.0; ///< mm taken off x, upright bars only
    bool xSwitch = false;   ///< the camera's x runs against the picture's
    bool ySwitch = false;
    bool lying = false; ///< bars lying: the frame is fitted to the symbol's height
};

/// The symbol's centre from the picture's centre in mm, x and y; 1.0 in both without a chip size.
vorn::Dpnt symbolOffset(const SymbolFrame& frame);

/// The camera rectangle `camera` moved onto the symbol and sized to it: at least the best view wide (upright) or
/// high (lying), the symbol with its margins otherwise, and of the view's aspect ratio. A view without extent in
/// the other direction gives the rectangle none there.
vorn::Drect frameSymbol(const vorn::Drect& camera, const SymbolFrame& frame);

} // namespace barcode
