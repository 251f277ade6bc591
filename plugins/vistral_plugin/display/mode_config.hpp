// The columns of a monitor's display modes (`ModeCfg`): per mode and monitor the view that shows it, the views before
// and after it, and which part of which source it shows where. The tools that show a camera's live picture read them.
#pragma once

#include "platform/vorn/values/descriptor.hpp"

namespace vistral::ModeCfgDef {

inline constexpr vorn::Field<vorn::Str> Monitor{"Monitor"};
inline constexpr vorn::Field<vorn::Str> ModeName{"ModeName"};
inline constexpr vorn::Field<vorn::Str> ViewName{"ViewName"};
inline constexpr vorn::Field<vorn::Str> PrevView{"PrevView"};
inline constexpr vorn::Field<vorn::Str> NextView{"NextView"};
inline constexpr vorn::Field<vorn::Str> SrcKey{"SrcKey"};
inline constexpr vorn::Field<vorn::Drect> SrcRect{"SrcRect"};
inline constexpr vorn::Field<vorn::Drect> DstRect{"DstRect"};

} // namespace vistral::ModeCfgDef
