// What the editors of masks and of the anchor share at the panel: the camera's directions, the format's size and the
// rows of their sheets.
#pragma once

#include "ifaces/zel_ifc/izelsenspara.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/zel_plugin/editors/sheet_geometry.hpp"
#include "plugins/zel_plugin/product_frame.hpp"

namespace sheet {

inline constexpr vorn::Field<Drect> ItemRect{"Rect"};

/// Adds the row of a rectangle to the answer of a value query.
vorn::Mrcrd::Row appendPosition(vorn::Mrcrd& rows, const vorn::Str& name);

/// The format's width and length; zero if the central control does not tell.
Dpnt formatSize(const izelsenspara::Client& core);

/// The attributes `YDir`, `XDir` and `CamId` of its owner.
class CameraDirection {
public:
    explicit CameraDirection(vorn::applobjct* owner);

    /// Nothing, and a trace, unless both lists give the camera +1 or -1.
    std::optional<Direction> lookUp() const;
    /// During an update.
    bool changed() const { return XDir.changed() || YDir.changed(); }

private:
    AxisDirections YDir;
    AxisDirections XDir;
    vorn::Attr<vorn::Str> CamId;
};

} // namespace sheet
