// Entry and exit actions for the states that have nothing to do but show in the object's trace:
//
//     {stRscFault, top, leaf, traceEntry},
#pragma once

namespace vorn::rows {

inline constexpr auto traceEntry = [](auto& owner) -> void { owner.diagn(".enter_%s\n", owner.stateName()); };
inline constexpr auto traceExit = [](auto& owner) -> void { owner.diagn(".leave_%s\n", owner.stateName()); };

} // namespace vorn::rows
