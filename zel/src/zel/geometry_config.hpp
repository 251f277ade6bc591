// The geometry attributes as one member of a component: `GeometryConfig mGeometry{this};`
#pragma once

#include "zel/src/frmw/attribute_holder.hpp"
#include "zel/src/zel/geometry_attributes.hpp"

namespace zel {

/// Declares the attributes with their defaults. `GeometryAttributes::read` gives them as one value, to check.
struct GeometryConfig {
    static inline const GeometryAttributes defaults;

    explicit GeometryConfig(frmw::AttributeHolder* component) : holder(component) {}

    frmw::AttributeHolder* const holder;
    frmw::Attr<double> FormatLength{holder, "FormatLength", defaults.FormatLength};
    frmw::Attr<int16_t> KX{holder, "KX", defaults.KX};
    frmw::Attr<int16_t> KY{holder, "KY", defaults.KY};
    frmw::Attr<double> SheetOffsX{holder, "SheetOffsX", defaults.SheetOffsX};
    frmw::Attr<double> ResV{holder, "ResV", defaults.ResV};
    frmw::Attr<int16_t> XDir{holder, "XDir", defaults.XDir};
    frmw::Attr<int16_t> YDir{holder, "YDir", defaults.YDir};
    frmw::Attr<int16_t> Rotate{holder, "Rotate", defaults.Rotate};
    frmw::Attr<vorn::Mrcrd> IpmMapping{holder, "IpmMapping"};
};

} // namespace zel
