// Entry and exit actions for the states that have nothing to do but show in the object's trace, or only open the
// server ports or let the requests through:
//
//     {stRscFault, top, leaf, traceEntry},
//     {stIdle, stOperational, leaf, runIdle, haltIdle},
#pragma once

namespace vorn::rows {

inline constexpr auto traceEntry = [](auto& owner) -> void { owner.diagn(".enter_%s\n", owner.stateName()); };
inline constexpr auto traceExit = [](auto& owner) -> void { owner.diagn(".leave_%s\n", owner.stateName()); };

/// stOperational's entry and exit where they only open and close the server ports, and stIdle's where they only let
/// the requests through and hold them, each traced as the member it stands for: `.enter_stOperational()`.
inline constexpr auto openServers = [](auto& owner) -> void {
    owner.diagn(".enter_stOperational()\n");
    owner.svrp_open();
};
inline constexpr auto closeServers = [](auto& owner) -> void {
    owner.diagn(".leave_stOperational()\n");
    owner.svrp_close();
};
inline constexpr auto runIdle = [](auto& owner) -> void {
    owner.diagn(".enter_stIdle()\n");
    owner.run();
};
inline constexpr auto haltIdle = [](auto& owner) -> void {
    owner.diagn(".leave_stIdle()\n");
    owner.halt();
};

} // namespace vorn::rows
