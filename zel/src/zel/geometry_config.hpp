// The geometry attributes as one member of a component: `GeometryConfig mGeometry{this};`
#pragma once

#include "zel/src/frmw/attribute_holder.hpp"
#include "zel/src/zel/geometry_attributes.hpp"

namespace zel {

/// Declares, with their defaults, the attributes that lead from the cameras to the tool.
struct CameraGeometryConfig {
    static inline const GeometryAttributes defaults;

    explicit CameraGeometryConfig(frmw::AttributeHolder* component) : holder(component) {}

    frmw::AttributeHolder* const holder;
    frmw::Attr<double> FormatLength{holder, "FormatLength", defaults.FormatLength};
    frmw::Attr<double> ResV{holder, "ResV", defaults.ResV};
    frmw::Attr<int16_t> XDir{holder, "XDir", defaults.XDir};
    frmw::Attr<int16_t> YDir{holder, "YDir", defaults.YDir};
    frmw::Attr<int16_t> Rotate{holder, "Rotate", defaults.Rotate};
    frmw::Attr<vorn::Mrcrd> IpmMapping{holder, "IpmMapping"};
};

/// Adds those that lead on to the product. `GeometryAttributes::read` gives all as one value, to check.
struct GeometryConfig : CameraGeometryConfig {
    using CameraGeometryConfig::CameraGeometryConfig;

    /// Whether an axis was turned or the product's origin moved.
    bool axesChanged(const frmw::ZelAttributes& previous) const {
        return anyChanged(previous, KX, KY, SheetOffsX, XDir, YDir, Rotate);
    }

    frmw::Attr<int16_t> KX{holder, "KX", defaults.KX};
    frmw::Attr<int16_t> KY{holder, "KY", defaults.KY};
    frmw::Attr<double> SheetOffsX{holder, "SheetOffsX", defaults.SheetOffsX};
};

} // namespace zel
