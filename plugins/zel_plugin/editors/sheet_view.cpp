#include "plugins/zel_plugin/editors/sheet_view.hpp"

namespace sheet {
namespace {

using vorn::Role;

constexpr vorn::Field<vorn::Str> Camera{"Id"};
constexpr vorn::Field<std::int16_t> Sign{"Direction"};

} // namespace

vorn::Mrcrd::Row appendPosition(vorn::Mrcrd& rows, const vorn::Str& name) {
    return rows.append().set("ItemType", "ITEM_POSITION").set(vorn::ItemName, name);
}

Dpnt formatSize(const izelsenspara::Client& core) {
    return core.getFormatRect().value_or(Drect{}).size();
}

CameraDirection::CameraDirection(vorn::applobjct* owner)
    : owner_(*owner),
      YDir(owner, "YDir", {.columns = {Camera, Sign}}, Role::required | Role::restarts),
      XDir(owner, "XDir", {.columns = {Camera, Sign}}, Role::required | Role::restarts),
      CamId(owner, "CamId", Role::required) {}

std::optional<Direction> CameraDirection::lookUp() const {
    const auto x = lookUp(XDir);
    const auto y = x ? lookUp(YDir) : std::nullopt;
    return y ? std::optional(Direction{*x, *y}) : std::nullopt;
}

std::optional<int> CameraDirection::lookUp(const vorn::Attr<vorn::Mrcrd>& list) const {
    const auto sign = list->tryGet(list->find(Camera, *CamId), Sign);
    if (sign == 1 || sign == -1)
        return *sign;
    owner_.diagn(".check_transform FAULT - parameter %s %s\n", list.name(), sign ? "range" : "missing");
    return std::nullopt;
}

} // namespace sheet
