// The attributes by which a component learns the machine's geometry: their defaults, their checks
// and the transform that they describe.
#pragma once

#include "zel/src/frmw/attributes.hpp"
#include "zel/src/zel/transform_coordinates.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zel {

struct GeometryAttributes {
    double FormatLength = 0.0; ///< mm
    int16_t KX = 1;            ///< 1 or -1: the product's axes against the tool's
    int16_t KY = 1;
    double SheetOffsX = 0.0; ///< mm, tool x of the product's origin
    double ResV = 0.22;      ///< mm per camera line
    int16_t XDir = 1;        ///< 1 or -1: the camera's axes against the tool's
    int16_t YDir = 1;
    int16_t Rotate = 0; ///< 0 or 180 degrees
    std::vector<zel::IpmMapping> IpmMapping;

    /// Those that the set does not hold keep their defaults. Throws if one is of another kind.
    static GeometryAttributes read(const frmw::ZelAttributes& attributes);
    /// All nine, to declare or to configure them.
    frmw::ZelAttributes toAttributes() const;

    bool operator==(const GeometryAttributes&) const = default;

    /// The name of the first attribute with an unusable value. An empty mapping passes: it means
    /// that the layout is still to come.
    std::optional<std::string_view> firstInvalid() const;
    bool valid() const { return !firstInvalid(); }
    /// The first unusable attribute of a proposed set, as `name=value` for the log; nothing when all are usable.
    static std::optional<std::string> refused(const frmw::ZelAttributes& proposed);
    /// The same after a component's own checks: `declared`, what they refused, when they refused one.
    static std::optional<std::string> refused(std::optional<std::string> declared, const frmw::ZelAttributes& proposed);

    /// Does not throw for valid attributes.
    TransformCoordinates transform() const;
};

} // namespace zel
