/*
 * Turns a loose set of attributes into one typed value and back, checks it, and builds the
 * coordinate transform from it. read() lays the given attributes over the defaults, firstInvalid()
 * tests the plain values before it tries the transform, and refused() puts the first failure into
 * words for the log.
 */
#include "zel/src/zel/geometry_attributes.hpp"

#include "zel/src/tools/log.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

GeometryAttributes GeometryAttributes::read(const frmw::ZelAttributes& attributes) {
    // Starting from the full default set means that each name read below is present. A new field
    // therefore has to be added to toAttributes() as well as here.
    frmw::ZelAttributes all = GeometryAttributes{}.toAttributes();
    all.update(attributes);
    return {.FormatLength = all.read<double>("FormatLength"),
            .KX = all.read<int16_t>("KX"),
            .KY = all.read<int16_t>("KY"),
            .SheetOffsX = all.read<double>("SheetOffsX"),
            .ResV = all.read<double>("ResV"),
            .XDir = all.read<int16_t>("XDir"),
            .YDir = all.read<int16_t>("YDir"),
            .Rotate = all.read<int16_t>("Rotate"),
            .IpmMapping = mapping_from_mrcrd(all.read<vorn::Mrcrd>("IpmMapping"))};
}

frmw::ZelAttributes GeometryAttributes::toAttributes() const {
    return {{"FormatLength", FormatLength},
            {"KX", KX},
            {"KY", KY},
            {"SheetOffsX", SheetOffsX},
            {"ResV", ResV},
            {"XDir", XDir},
            {"YDir", YDir},
            {"Rotate", Rotate},
            {"IpmMapping", mapping_to_mrcrd(IpmMapping)}};
}

std::optional<std::string_view> GeometryAttributes::firstInvalid() const {
    // All conditions are computed before any is looked at, but the order decides which name is
    // reported. ResV stands before FormatLength, whose check divides by it, so a zero ResV is
    // blamed itself. That quotient, the length in camera lines, must stay below the int32_t limit.
    const std::pair<std::string_view, bool> checks[] = {
        {"ResV", std::isfinite(ResV) && ResV > 0.0},
        {"FormatLength", FormatLength > 0.0 && FormatLength / ResV < std::numeric_limits<int32_t>::max()},
        {"KX", std::abs(KX) == 1},
        {"KY", std::abs(KY) == 1},
        {"XDir", std::abs(XDir) == 1},
        {"YDir", std::abs(YDir) == 1},
        {"Rotate", Rotate == 0 || Rotate == 180},
        {"SheetOffsX", std::isfinite(SheetOffsX)},
    };
    for (const auto& [name, passed] : checks)
        if (!passed)
            return name;
    try {
        // Built only to see whether it throws. The plain values have passed by now, so a failure
        // is put down to the mapping.
        transform();
    } catch (const ZelException& error) {
        ZEL_LOG(ERROR) << error.what();
        return "IpmMapping";
    }
    return std::nullopt;
}

std::optional<std::string> GeometryAttributes::refused(const frmw::ZelAttributes& proposed) {
    const std::optional<std::string_view> name = read(proposed).firstInvalid();
    if (!name)
        return std::nullopt;
    // The defaults are merged in again because the failing attribute may be missing from the
    // proposal. An empty proposal fails on the default FormatLength of 0, and find() would have no
    // entry for it otherwise.
    frmw::ZelAttributes all = GeometryAttributes{}.toAttributes();
    all.update(proposed);
    const auto entry = std::ranges::find(all, *name, [](const auto& e) { return std::string_view(e.first); });
    return std::string(*name) + '=' + frmw::logText(entry->second);
}

std::optional<std::string> GeometryAttributes::refused(std::optional<std::string> declared,
                                                       const frmw::ZelAttributes& proposed) {
    // When the component's own checks refused something, the geometry is not read at all.
    return declared ? std::move(declared) : refused(proposed);
}

TransformCoordinates GeometryAttributes::transform() const {
    TransformCoordinates result(KX, KY, SheetOffsX, ResV, FormatLength, XDir, YDir, Rotate);
    result.addMapping(IpmMapping);
    return result;
}

} // namespace zel
