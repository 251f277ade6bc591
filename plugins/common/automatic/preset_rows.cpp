/*
 * Applies the preset calculations to record tables. `camerasToTool` converts the camera rows in
 * place, and `presetOf` then reads those rows to make the axis and flash presets, so the
 * conversion has to come first. `rangeRequest` prepares the rows for a device range query, and
 * `clampPreset` limits a preset by the ranges it is given. Each table is copied into plain values
 * for the arithmetic and the results are written back row by row.
 */
#include "plugins/common/automatic/preset_rows.hpp"

#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/ipreset.hpp"

namespace automatic {

using vorn::Mrcrd;
using vorn::Str;
namespace Camera = iposdata::VlCamera;
namespace Flash = iposdata::VlFlash;
namespace Preset = ipreset::PresetDef;
namespace Range = ipreset::RangeDef;

namespace {
constexpr vorn::Field<Str> ViewId{"Id"};
constexpr vorn::Field<vorn::Dpnt> ViewSize{"ViewSize"};
} // namespace

std::vector<SignFault> camerasToTool(Mrcrd& cameras, const Mrcrd& kx, const Mrcrd& ky, double offsetX) {
    std::vector<SignFault> faults;
    for (auto row : cameras) {
        const Str key = row[Camera::SrcKey];
        const Axis x = axisOf(kx, key), y = axisOf(ky, key);
        // The count before this row shows afterwards whether the row itself added a fault; one
        // camera can add two, for KX and for KY.
        const size_t before = faults.size();
        for (const auto& [axis, name] : {std::pair{x, "KX"}, std::pair{y, "KY"}})
            if (axis.fault != AxisFault::None)
                faults.push_back({key, name, axis.fault});
        // Both signs must be valid, so a rectangle is never turned on one axis alone.
        if (faults.size() == before)
            row.set(Camera::CamRect, storeToCamera(row[Camera::CamRect], x.sign, y.sign, offsetX));
    }
    return faults;
}

PositionPreset presetOf(const PresetDims& dims, const Mrcrd& cameras, const Mrcrd& flashes, const Mrcrd& viewSizes) {
    PositionPreset preset{{}, Mrcrd(ipreset::rdfPresetDef()), Mrcrd(ipreset::rdfPresetDef()), {}, false};
    if (cameras.empty())
        return preset;
    // The last row picks the camera, but the first row with its key supplies rectangle and iris:
    // for rows A, B, B the camera is B and row 1 is used. That lookup cannot fail, as the key was
    // just read from this table.
    preset.camera = cameras.get(cameras.size() - 1, Camera::SrcKey);
    const size_t row = cameras.find(Camera::SrcKey, preset.camera);
    const size_t view = viewSizes.find(ViewId, preset.camera);
    // A lookup without a match is recognised by an index beyond the last row. The preset is still
    // built then, with zoom 0, and the flag lets the caller report it.
    preset.viewSizeMissing = view >= viewSizes.size();
    preset.values = buildPreset(dims, cameras.get(row, Camera::CamRect),
                                preset.viewSizeMissing ? std::nullopt : std::optional(viewSizes.get(view, ViewSize)),
                                cameras.get(row, Camera::Iris));
    for (const PresetValue& v : preset.values)
        preset.axes.append().set(Preset::Dim, v.dim).set(Preset::Pos, v.pos);
    for (const auto flash : flashes)
        if (flash[Flash::SrcKey] == preset.camera)
            preset.flashes.append().set(Preset::Dim, flash[Flash::Name]).set(Preset::Pos, flash[Flash::Intensity]);
    return preset;
}

Mrcrd rangeRequest(const vorn::Mstr& devices) {
    // Only the dimension is filled in; the limits are left for the query's answer.
    Mrcrd rows(ipreset::rdfRangeDef());
    for (const Str& dim : devices)
        rows.append().set(Range::Dim, dim);
    return rows;
}

std::optional<Str> clampPreset(Mrcrd& preset, const Mrcrd& ranges,
                               const std::function<void(const ClampedValue&)>& each) {
    std::vector<PresetValue> values;
    std::vector<DeviceRange> limits;
    for (const auto v : preset)
        values.push_back({v[Preset::Dim], v[Preset::Pos]});
    for (const auto r : ranges)
        limits.push_back({r[Range::Dim], r[Range::Min], r[Range::Max]});
    const auto missing = clampToRanges(values, limits);
    // `clampToRanges` stops at the missing dimension, so the loop stops there too: earlier rows
    // are reported and written back, while that row and the later ones keep their positions. With
    // no missing dimension every row is written.
    for (size_t i = 0; i < values.size(); ++i) {
        if (missing && values[i].dim == *missing)
            break;
        // This row exists, because a dimension without a range has already ended the loop.
        const size_t r = ranges.find(Range::Dim, values[i].dim);
        each({values[i].dim, values[i].pos, ranges.get(r, Range::Min), ranges.get(r, Range::Max)});
        preset.set(i, Preset::Pos, values[i].pos);
    }
    return missing;
}

} // namespace automatic
