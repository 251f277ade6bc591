// The steps of an automatic measurement between a stored position and its camera preset, on the records that the
// web video's position data and camera presets exchange: the camera rows in tool coordinates, the axis and flash
// preset of the position's camera, the range query of its devices and the clamping into the ranges. Beside them the
// readings of the ports that decide whether the automatic may work: the presets' devices, the web and the reels.
#pragma once

#include "plugins/common/automatic/camera_preset.hpp"

#include <functional>

namespace automatic {

/// A camera row whose sign of one axis is missing or not +1 or -1.
struct SignFault {
    vorn::Str camera;
    const char* axis; ///< "KX" or "KY"
    AxisFault fault;
};
/// Turns the `CamRect` of every camera row (`iposdata::VlCamera`) into tool coordinates by the signs of its camera
/// (`DirDef` rows); a row without valid signs keeps its rectangle and is listed.
std::vector<SignFault> camerasToTool(vorn::Mrcrd& cameras, const vorn::Mrcrd& kx, const vorn::Mrcrd& ky,
                                     double offsetX);

struct PositionPreset {
    vorn::Str camera;    ///< the key of the last camera row, whose first row is preset
    vorn::Mrcrd axes;    ///< `ipreset::PresetDef`: traverse, trigger, zoom and iris; empty without a camera row
    vorn::Mrcrd flashes; ///< `ipreset::PresetDef`: the flashes of that camera, by name and intensity
    std::vector<PresetValue> values;
    bool viewSizeMissing = false; ///< the camera has no row in the view sizes (columns Id, ViewSize)
};
PositionPreset presetOf(const PresetDims& dims, const vorn::Mrcrd& cameras, const vorn::Mrcrd& flashes,
                        const vorn::Mrcrd& viewSizes);

/// The rows of a range query (`ipreset::RangeDef`) that name these devices.
vorn::Mrcrd rangeRequest(const vorn::Mstr& devices);

struct ClampedValue {
    vorn::Str dim;
    double pos, min, max;
};
/// Clamps each preset row into the range of its device, in order, until a device without a range, whose name it
/// returns; `each` sees every clamped value.
std::optional<vorn::Str> clampPreset(vorn::Mrcrd& preset, const vorn::Mrcrd& ranges,
                                     const std::function<void(const ClampedValue&)>& each);

/// Every channel of a multi-client `icamprst` port is open and has at least as many ready devices as axes and
/// flashes; false without a channel.
template <class Presets>
bool presetsReady(const Presets& presets) {
    bool any = false;
    for (const auto& c : presets) {
        any = true;
        if (!c.isopen())
            return false;
        const size_t devices =
            c.getPoslist().value_or(vorn::Mstr{}).size() + c.getFlashlist().value_or(vorn::Mstr{}).size();
        if (c.getReadylist().value_or(vorn::Mstr{}).size() < devices)
            return false;
    }
    return any;
}

/// Some open channel of a multi-client `idigin` port of reel change inputs is set.
template <class Reels>
bool reelChanging(const Reels& reels) {
    for (const auto& c : reels)
        if (c.isopen() && c.getState().value_or(false))
            return true;
    return false;
}

/// The web's condition as an `iwebdrive` client port reads it; all good while the port is closed.
template <class Web>
WebCondition webConditionOf(const Web& web, double oprSpeed, double accLimit) {
    if (!web.isopen())
        return {};
    return webCondition({web.getMove().value_or(false), web.getSpeed().value_or(0.0), web.getAccel().value_or(0.0)},
                        oprSpeed, accLimit);
}

} // namespace automatic
