#include "zel/src/zel/geometry_attributes.hpp"

#include "zel/src/tools/log.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <cmath>
#include <limits>

namespace zel {

std::optional<std::string_view> GeometryAttributes::firstInvalid() const {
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
        transform();
    } catch (const ZelException& error) {
        ZEL_LOG(ERROR) << error.what();
        return "IpmMapping";
    }
    return std::nullopt;
}

TransformCoordinates GeometryAttributes::transform() const {
    TransformCoordinates result(KX, KY, SheetOffsX, ResV, FormatLength, XDir, YDir, Rotate);
    result.addMapping(IpmMapping);
    return result;
}

} // namespace zel
