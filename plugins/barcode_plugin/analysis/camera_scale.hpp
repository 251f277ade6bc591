// The scale of a camera's picture: pixels per mm along x and y from its chip size and its field of view at zoom 1,
// the zoom motor's position being the zoom factor. Shared by the grading and the find service.
#pragma once

#include "platform/vorn/values/basic.hpp"
#include "platform/vorn/values/record.hpp"

#include <optional>
#include <string_view>

namespace barcode {

/// From the `CamDef` row of the camera: chip / (view / zoom) per axis, 1 where chip or view is not positive. None
/// without a row for the camera.
std::optional<vorn::Dpnt> pixelsPerMm(const vorn::Mrcrd& views, std::string_view camera, double zoom);
/// The type number of a barcode name, "ean13", "upca", "ean8" or "upce"; none for another name.
std::optional<int16_t> barcodeType(std::string_view name);

} // namespace barcode
