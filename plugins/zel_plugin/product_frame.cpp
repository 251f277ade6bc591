#include "plugins/zel_plugin/product_frame.hpp"

namespace {

constexpr vorn::Field<vorn::Str> Id{"Id"};
constexpr vorn::Field<std::int16_t> Direction{"Direction"};

} // namespace

AxisDirections::AxisDirections(vorn::applobjct* owner, vorn::Str name, vorn::Role role)
    : Attr(owner, std::move(name), {.columns = {Id, Direction}}, role) {}

std::optional<int> AxisDirections::of(const vorn::Str& camera, std::string_view caller) const {
    const vorn::Mrcrd& cameras = **this;
    const std::optional<std::int16_t> sign = cameras.tryGet(cameras.find(Id, camera), Direction);
    if (sign == 1 || sign == -1)
        return *sign;
    owner().diagn(".%s FAULT - parameter %s %s\n", caller, name(), sign ? "range" : "missing");
    return std::nullopt;
}
