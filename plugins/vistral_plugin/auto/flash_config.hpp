// The columns of the flash configuration that the automatic classes read: per flash its name and its camera.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace FlashCfgDef {
inline constexpr vorn::Field<vorn::Str> Id{"Id"};     ///< the flash's device
inline constexpr vorn::Field<vorn::Str> Type{"Type"}; ///< its name in a position's flash data
inline constexpr vorn::Field<vorn::Str> CamId{"CamId"};
} // namespace FlashCfgDef
