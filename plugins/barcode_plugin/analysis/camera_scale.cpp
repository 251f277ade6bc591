/*
 * Looks up a camera's optics to scale its picture, and turns barcode names into type numbers.
 */
#include "plugins/barcode_plugin/analysis/camera_scale.hpp"

#include "plugins/barcode_plugin/tables.hpp"

#include <array>

namespace barcode {

std::optional<vorn::Dpnt> pixelsPerMm(const vorn::Mrcrd& views, std::string_view camera, double zoom) {
    namespace C = tables::CamDef;
    const size_t row = views.find(C::Id, vorn::Str(camera));
    // An index at or past the end means that the camera has no row.
    if (row >= views.size())
        return std::nullopt;
    const vorn::Dpnt view = views.get(row, C::ViewSize), chip = views.get(row, C::CamChipSize);
    // With chip 6, view 60 and zoom 2 the visible field is 30, giving 0.2.
    auto axis = [zoom](double c, double v) { return c > 0 && v > 0 ? c / (v / zoom) : 1.0; };
    return vorn::Dpnt{axis(chip.x, view.x), axis(chip.y, view.y)};
}

std::optional<int16_t> barcodeType(std::string_view name) {
    // The position is the type number, so "ean8" gives 2 and reordering would change the numbers.
    static constexpr std::array<std::string_view, 4> names{"ean13", "upca", "ean8", "upce"};
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i])
            return int16_t(i);
    return std::nullopt;
}

} // namespace barcode
