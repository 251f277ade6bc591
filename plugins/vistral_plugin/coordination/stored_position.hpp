// What the tools of one stored position share: the live view of the area that the position covers, and the first
// rows of their state machines, which look whether the position is stored and then decide in stCheck what a change
// asks for, between waits in stIdle.
#pragma once

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/steprepeat/step_grid.hpp"

#include <array>

namespace vistral::stored_position {

/// The live view `name` of the area `rect`: pictures of `size` pixels at pixel quality, at the repeat rate `rate`.
inline vorn::Mrcrd liveViewOf(const vorn::Str& name, vorn::Drect rect, vorn::Lpnt size, std::int16_t rate) {
    vorn::Mrcrd view{iimgview::rdfView()};
    view.append()
        .set(iimgview::View::Id, name)
        .set(iimgview::View::ViewRect, rect)
        .set(iimgview::View::ImgSize, size)
        .set(iimgview::View::Quality, iimgview::Quality::Pixel)
        .set(iimgview::View::Repeat, rate);
    return view;
}

/// The same area but for the last digit of each corner.
inline bool sameRect(vorn::Drect a, vorn::Drect b) {
    return nearlyEqual(a.x0, b.x0) && nearlyEqual(a.y0, b.y0) && nearlyEqual(a.x1, b.x1) && nearlyEqual(a.y1, b.y1);
}

using namespace vorn::rows;

/// stRscReady with `enterReady` and `leaveReady`, its first sub-state stCheckPos, and stOperational (`enter`,
/// `leave`) with stCheck first and stIdle, which lets the requests through.
template <class T, class State>
constexpr auto positionStates(Call<T, void> enterReady, Call<T, void> leaveReady, Call<T, void> enter,
                              Call<T, void> leave) {
    using S = StateRow<T, State>;
    return join(resourceStates<T, State>(State::stCheckPos, enterReady, leaveReady),
                std::array{S{State::stCheckPos, State::stRscReady},
                           S{State::stOperational, State::stRscReady, initial(State::stCheck), enter, leave},
                           S{State::stCheck, State::stOperational},
                           S{State::stIdle, State::stOperational, leaf, &T::run, &T::halt}});
}

/// From stCheckPos to stQueryPos while the position is stored (`stored`), else to stOperational; stCheck first
/// removes the live view of a position that was removed (`removed`, then `resetRemoved`).
template <class T, class State>
constexpr auto positionRows(Call<T, bool> stored, Call<T, bool> removed, Call<T, void> resetRemoved) {
    using R = Transition<T, State>;
    return join(resourceRows<T, State>(),
                std::array{R{State::stCheckPos, evTrans, State::stQueryPos, when(stored)},
                           R{State::stCheckPos, evTrans, State::stOperational},
                           R{State::stCheck, evTrans, State::stRemoveLive, when(removed), then(resetRemoved)}});
}

} // namespace vistral::stored_position
