// Where cameras and stored positions lie on the operator's drawing of the sheet. The sheet's x runs across the web,
// its y along it; a camera's `XDir` and `YDir` signs turn its traverse and web-direction axes into them, a reversed x
// mirroring about the sheet offset and a reversed y about 0. The view size of a camera is what it sees at zoom 1.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <optional>

namespace ViewSizeDef {
inline constexpr vorn::Field<vorn::Str> Id{"Id"};
inline constexpr vorn::Field<vorn::Dpnt> ViewSize{"ViewSize"};       ///< x the width, y the height
inline constexpr vorn::Field<vorn::Dpnt> CamChipSize{"CamChipSize"}; ///< not used
} // namespace ViewSizeDef

namespace PSDef {
inline constexpr vorn::Field<vorn::Str> Id{"Id"};
inline constexpr vorn::Field<vorn::Str> PrintSide{"PrintSide"};
} // namespace PSDef

namespace sheet {

/// At least one row, and every size positive in both directions.
bool validViewSizes(const vorn::Mrcrd& sizes);
/// The view size of the camera's first row; nothing without one.
std::optional<vorn::Dpnt> viewSizeOf(const vorn::Mrcrd& sizes, const vorn::Str& camera);
/// Empty without a row.
vorn::Str printSideOf(const vorn::Mrcrd& sides, const vorn::Str& camera);

/// The sheet rectangle of a camera at traverse x, web direction y and zoom: its view, centred there.
vorn::Drect sheetRect(vorn::Dpnt axes, double zoom, vorn::Dpnt view, double dx, double dy, double sheetOffsX);
/// The traverse and web direction under a point of the sheet; the inverse of the centre of `sheetRect`.
vorn::Dpnt axesOf(vorn::Dpnt point, double dx, double dy, double sheetOffsX);

/// Within [lo, hi], whichever order the two are given in.
double clampInto(double lo, double hi, double value);
/// Into [lo, hi) on an endless axis; a range without width gives its one value.
double wrapInto(double lo, double hi, double value);

} // namespace sheet
