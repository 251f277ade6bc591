// The geometry of the automatic sequencer: sheet (store) and camera-traverse (tool) coordinates, the preset of a
// camera rectangle, clipping it to the camera's ranges, and the part of the sheet that a preset shows. The sheet
// model and the goto procedure use the same conversion, each with its own handling of a missing direction.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <optional>
#include <span>

namespace dovgeometry {

/// The attribute records that the geometry reads.
namespace DirDef {
inline constexpr vorn::Field<vorn::Str> Id{"Id"};
inline constexpr vorn::Field<int16_t> Direction{"Direction"}; ///< +1 or -1
} // namespace DirDef

namespace ViewSizeDef {
inline constexpr vorn::Field<vorn::Str> Id{"Id"};
inline constexpr vorn::Field<vorn::Dpnt> ViewSize{"ViewSize"}; ///< field of view at zoom 1
inline constexpr vorn::Field<vorn::Dpnt> CamChipSize{"CamChipSize"};
} // namespace ViewSizeDef

namespace DovCameraDef {
inline constexpr vorn::Field<vorn::Str> CamId{"CamId"}; ///< an iris key
inline constexpr vorn::Field<double> Iris{"Iris"};
} // namespace DovCameraDef

/// The directions of one camera's traverse (x) and trigger (y) axes, +1 or -1; 0 where none is known.
struct Directions {
    int16_t x = 0;
    int16_t y = 0;
};

/// The `Direction` of the record of `id`; 0 when there is none.
int16_t directionOf(const vorn::Mrcrd& directions, std::string_view id);
Directions directionsOf(const vorn::Mrcrd& kx, const vorn::Mrcrd& ky, std::string_view id);
/// The `Direction` of the record of `id` when it is +1 or -1; else nothing, and `fault` says "missing" (no record) or
/// "range".
std::optional<int16_t> unitDirection(const vorn::Mrcrd& directions, std::string_view id, const char*& fault);

/// The `ViewSize` of the record of `id`; nothing when there is none.
std::optional<vorn::Dpnt> viewSizeOf(const vorn::Mrcrd& viewSizes, std::string_view id);

/// Store to tool: (x / dX + offset, y / dY); and back: ((x - offset) dX, y dY). A direction of 0 counts as +1:
/// callers that treat it otherwise decide before.
vorn::Dpnt storeToTool(vorn::Dpnt store, Directions directions, double sheetOffsX);
vorn::Dpnt toolToStore(vorn::Dpnt tool, Directions directions, double sheetOffsX);
/// The rectangle of the same size around the converted centre.
vorn::Drect storeToTool(const vorn::Drect& store, Directions directions, double sheetOffsX);

/// The largest zoom at which a camera of that field of view still sees the whole rectangle.
double zoomFor(vorn::Dpnt viewSize, const vorn::Drect& rect);

/// Pos raised to min, then lowered to max: when min > max the result is max.
double clipToRange(double pos, double min, double max);

/// The part of the sheet that a camera shows at the preset (traverse x, trigger y, zoom), reduced by `rectFact`, in
/// store coordinates. A zoom that is not above 0 counts as 0.1.
vorn::Drect resultRect(vorn::Dpnt tool, double zoom, Directions directions, double sheetOffsX, vorn::Dpnt viewSize,
                       double rectFact);

/// The channel of the position-data servers to ask for a position: the first whose name, read as a number (decimal,
/// 0x hexadecimal or 0 octal; no number reads 0), is greater than the key; the first when none is. Nothing for no
/// channels.
std::optional<size_t> positionDataChannel(std::span<const vorn::Str> names, int32_t keyId);

/// The number a channel name stands for.
int64_t channelNumber(std::string_view name);

} // namespace dovgeometry
