#include "plugins/zel_plugin/editors/sheet_view.hpp"

namespace sheet {

using vorn::Role;

vorn::Mrcrd::Row appendPosition(vorn::Mrcrd& rows, const vorn::Str& name) {
    return rows.append().set("ItemType", "ITEM_POSITION").set(vorn::ItemName, name);
}

Dpnt formatSize(const izelsenspara::Client& core) {
    return formatSizeOf(core.getFormatRect());
}

CameraDirection::CameraDirection(vorn::applobjct* owner)
    : YDir(owner, "YDir", Role::required | Role::restarts),
      XDir(owner, "XDir", Role::required | Role::restarts),
      CamId(owner, "CamId", Role::required) {}

std::optional<Direction> CameraDirection::lookUp() const {
    const auto x = XDir.of(*CamId, "check_transform");
    const auto y = x ? YDir.of(*CamId, "check_transform") : std::nullopt;
    return y ? std::optional(Direction{*x, *y}) : std::nullopt;
}

} // namespace sheet
